// The trace probe's command table, from the capture commands' wire form.
#include "kvemu/sap/trace_probe.h"

#include <utility>

#include "wire.h"

namespace kvemu::sap {
namespace {

constexpr std::uint8_t kAcknowledge = 0xEE;
constexpr std::uint8_t kLoopback = 148;
constexpr std::uint8_t kEcho = 0xAA;

enum TraceCommand : std::uint8_t {
  start = 1,
  stop = 2,
  position = 3,
  read_kilobyte = 4,
  rewind = 5,
  bulk = 7
};

}  // namespace

// Leaves the read pointer where it is; only a start or rewind command takes reading back to the
// first byte.
void TraceProbe::set_capture(std::vector<std::uint8_t> bytes, std::uint32_t position) {
  std::lock_guard lock(mutex_);
  capture_ = std::move(bytes);
  position_ = position;
}

// Expects mutex_ to be held. While drops remain, the data still goes out but without its closing
// acknowledge byte, so a bare acknowledge becomes an empty reply instead of none.
std::vector<std::uint8_t> TraceProbe::acknowledged(std::vector<std::uint8_t> data) {
  if (dropped_acknowledges_ > 0)
    --dropped_acknowledges_;
  else
    data.push_back(kAcknowledge);
  return data;
}

void TraceProbe::drop_acknowledges(int n) {
  std::lock_guard lock(mutex_);
  dropped_acknowledges_ = n;
}

// The pointer moves on even past the end of the capture, where zeros are returned. With 1500 bytes
// captured, a second read of 1000 gives 500 real bytes and 500 zeros.
std::vector<std::uint8_t> TraceProbe::read_out(std::size_t count) {
  std::vector<std::uint8_t> out(count, 0);
  for (std::size_t i = 0; i < count; ++i, ++read_pointer_)
    if (read_pointer_ < capture_.size()) out[i] = capture_[read_pointer_];
  return out;
}

// The closing 0 of the command is not echoed.
std::optional<std::vector<std::uint8_t>> TraceProbe::loopback(std::span<const std::uint8_t> args) {
  if (args.empty()) return std::nullopt;
  ++observed_.loopback_blocks;
  std::vector<std::uint8_t> out{0};
  // Arguments 01 02 00 come back as 00 AB A8 00, followed by the acknowledge byte.
  for (std::uint8_t b : args.first(args.size() - 1)) out.push_back(static_cast<std::uint8_t>(b ^ kEcho));
  out.push_back(0);
  return acknowledged(out);
}

std::optional<std::vector<std::uint8_t>> TraceProbe::handle(std::uint8_t packet_type,
                                                            std::span<const std::uint8_t> packet) {
  std::lock_guard lock(mutex_);
  if (packet.empty()) return std::nullopt;
  // The cast keeps the difference within a byte, so the subtraction wraps modulo 256. Everything
  // after this compares the shifted value, not the byte on the wire.
  const auto sub = static_cast<std::uint8_t>(packet[0] - offset_);
  const auto args = packet.subspan(1);
  if (packet_type == kProbePacketType) return sub == kLoopback ? loopback(args) : std::nullopt;
  switch (sub) {
    case start:
      // Malformed commands return no reply before they touch the pointer or the counters.
      if (args.size() != 2) return std::nullopt;
      observed_.capturing = true;
      observed_.width = args[0];
      observed_.size_code = args[1];
      ++observed_.starts;
      read_pointer_ = 0;
      return acknowledged();
    case stop:
      observed_.capturing = false;
      ++observed_.stops;
      return acknowledged();
    case position: {
      std::vector<std::uint8_t> words;
      // Sent as two halves, high one first: 0x00012345 goes out as 00 01 23 45.
      put_be16(words, static_cast<std::uint16_t>(position_ >> 16));
      put_be16(words, static_cast<std::uint16_t>(position_));
      return acknowledged(words);
    }
    case rewind:
      ++observed_.rewinds;
      read_pointer_ = 0;
      return acknowledged();
    case read_kilobyte:
      if (args.size() != 3 || args[0] != 4) return std::nullopt;
      ++observed_.kilobyte_reads;
      return acknowledged(read_out(kKilobyte));
    case bulk: {
      if (args.size() != 5) return std::nullopt;
      const std::uint32_t count = be32_at(args, 0);
      observed_.bulk_sizes.push_back(count);
      // The reply is only the acknowledge; the data waits in bulk_ for take_bulk, and another bulk
      // command replaces whatever was not collected. It shares the read pointer with the kilobyte
      // reads.
      bulk_ = read_out(count);
      return acknowledged();
    }
    default:
      return std::nullopt;
  }
}

std::vector<std::uint8_t> TraceProbe::take_bulk() {
  std::lock_guard lock(mutex_);
  // Leaves bulk_ empty, so the same block cannot be collected twice.
  return std::exchange(bulk_, {});
}

TraceProbe::Observed TraceProbe::observed() const {
  std::lock_guard lock(mutex_);
  return observed_;
}

}  // namespace kvemu::sap
