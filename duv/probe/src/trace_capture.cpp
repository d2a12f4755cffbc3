// The trace probe's capture buffer: start, stop, and the read-out through a
// 1 KB read-ahead buffer. Trace commands travel under packet type 127.
#include <algorithm>
#include <array>

#include "kv/probe/probe_protocol.h"
#include "kv/sap/sapinterface.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/unit_state.h"
#include "kv/usb/wdusb_decl.h"
#include "probe_feature_routines.h"

namespace kv::probe::feature_detail {
namespace {

using kv::transport::halberdtorvex_subtype_type;
using kv::transport::open_port_state;
using kv::transport::TransportKind;

constexpr std::uint8_t kTracePacketType = 127;
constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kStart = 1;
constexpr std::uint8_t kStop = 2;
constexpr std::uint8_t kPosition = 3;
constexpr std::uint8_t kReadKilobyte = 4;
constexpr std::uint8_t kRewind = 5;
constexpr std::uint8_t kBulkRead = 7;
constexpr std::size_t kKilobyte = 1024;
constexpr std::uint32_t kBulkReadTimeoutMs = 3000;
constexpr std::uint8_t kFiller = 1;

constexpr std::array<std::uint32_t, 6> kBufferSizes{0x20000,  0x80000,   0x200000,
                                                    0x800000, 0x2000000, 0x8000000};

// The unread part of read_ahead runs from read_index up to write_index. trace_stop sets skip and
// end_address, and first_read makes the next trace_read begin with skip filler bytes.
struct TraceState {
  std::uint32_t buffer_size = kDefaultTraceBufferSize;
  std::uint32_t end_address = 0;
  std::uint32_t skip = 0;
  bool first_read = false;
  std::array<std::uint8_t, kKilobyte> read_ahead{};
  std::size_t read_index = 0;
  std::size_t write_index = 0;
};

TraceState& state() {
  static UnitState<TraceState> s;
  return *s;
}

void empty_read_ahead() {
  state().read_index = 0;
  state().write_index = 0;
}

// The last byte goes out separately because it carries the packet type and the command offset. The
// list must not be empty, as its size less one is taken.
void send_trace_command(std::span<const std::uint8_t> bytes, bool long_timeout) {
  send_probe_bytes(bytes.first(bytes.size() - 1));
  const std::uint8_t offset = probe_command_offset();
  if (long_timeout)
    send_last_probe_byte_typed(bytes.back(), kTracePacketType, offset);
  else
    send_last_probe_byte_short_typed(bytes.back(), kTracePacketType, offset);
}

void send_short(std::initializer_list<std::uint8_t> bytes) { send_trace_command(bytes, false); }
void send_long(std::initializer_list<std::uint8_t> bytes) { send_trace_command(bytes, true); }

bool usb_connected_programmer() { return sap::current_comms_type() == sap::CommsType::Comms_USBMode; }

// Whole kilobytes straight from the bulk pipe, after one request for all of them.
bool fetch_kilobytes_over_usb(std::span<std::uint8_t> out) {
  // The length is sent in bytes, high byte first: 2048 goes out as 0, 0, 8, 0.
  const auto k = static_cast<std::uint32_t>(out.size());
  send_long({kEscape, kBulkRead, static_cast<std::uint8_t>(k >> 24), static_cast<std::uint8_t>(k >> 16),
             static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k), 0});
  // A failed request returns here rather than going on to a bulk read with its 3000 ms time-out.
  if (!hs_error_good()) return false;
  return usb::usb_read_current_block(out.data(), out.size(), kBulkReadTimeoutMs);
}

bool fetch_kilobyte(std::span<std::uint8_t> out) {
  send_long({kEscape, kReadKilobyte, 4, 0, 0});
  return receive_probe_bytes(out);
}

// Fills out with whole kilobytes first, then fetches one more block for the remainder and keeps
// its unused tail. For 2500 bytes, 2048 are read directly, 452 come from the extra block and 572
// stay in the read-ahead buffer. The old read-ahead is dropped at the start, so the caller must
// have used it up.
bool fetch_from_probe(std::span<std::uint8_t> out) {
  auto& s = state();
  empty_read_ahead();
  // Clearing the low ten bits rounds down to a multiple of 1024, which works because kKilobyte is
  // a power of two.
  const std::size_t whole = out.size() & ~(kKilobyte - 1);
  if (whole != 0) {
    if (usb_connected_programmer()) {
      if (!fetch_kilobytes_over_usb(out.first(whole))) return false;
    } else {
      for (std::size_t at = 0; at < whole; at += kKilobyte)
        if (!fetch_kilobyte(out.subspan(at, kKilobyte))) return false;
    }
  }
  const std::size_t rest = out.size() - whole;
  if (rest == 0) return true;
  std::array<std::uint8_t, kKilobyte> block{};
  if (!fetch_kilobyte(block)) return false;
  std::copy_n(block.begin(), rest, out.begin() + static_cast<std::ptrdiff_t>(whole));
  std::copy(block.begin() + static_cast<std::ptrdiff_t>(rest), block.end(), s.read_ahead.begin());
  // Set only after the block has arrived, so a failed fetch leaves the read-ahead empty.
  s.write_index = kKilobyte - rest;
  return true;
}

}  // namespace

bool trace_probe_open() {
  return probe_transport_kind() == TransportKind::programmer &&
         open_port_state().programmer_subtype == halberdtorvex_subtype_type::subtype_quiver;
}

// Looks at the low four bits only: 1 and 2 pass through, and any other code, 0 included, gives 4.
std::uint8_t trace_port_width(std::uint32_t port_size_register) {
  const std::uint32_t code = port_size_register & 0xF;
  return code == 1 || code == 2 ? static_cast<std::uint8_t>(code) : 4;
}

// An unknown size gives 0, the same as 0x20000. Ask trace_buffer_size_known to tell the two apart.
std::uint8_t trace_buffer_size_code(std::uint32_t size) {
  const auto* found = std::find(kBufferSizes.begin(), kBufferSizes.end(), size);
  return found == kBufferSizes.end() ? 0 : static_cast<std::uint8_t>(found - kBufferSizes.begin());
}

bool trace_buffer_size_known(std::uint32_t size) {
  return std::find(kBufferSizes.begin(), kBufferSizes.end(), size) != kBufferSizes.end();
}

std::uint32_t trace_buffer_size() { return state().buffer_size; }
void set_trace_buffer_size(std::uint32_t size) { state().buffer_size = size; }
std::uint32_t trace_end_address() { return state().end_address; }

// Rounds the position down to a multiple of 8 and turns an odd remainder into filler. Position
// 0x1003 has remainder 3, so skip is 16 - 6 = 10 and the end is 0x1000; an aligned position has
// skip 0.
TraceStopPoint trace_stop_point(std::uint32_t position) {
  const std::uint32_t odd = position & 7;
  return {odd != 0 ? 16 - 2 * odd : 0, position & ~std::uint32_t{7}};
}

// The capture size is sent as its index in kBufferSizes, so set_trace_buffer_size has to come
// before this call.
bool trace_start(std::uint8_t width) {
  send_short({kEscape, kStart, width, trace_buffer_size_code(state().buffer_size)});
  empty_read_ahead();
  state().first_read = true;
  return hs_error_good();
}

bool trace_stop() {
  auto& s = state();
  send_short({kEscape, kStop});
  send_short({kEscape, kPosition});
  // The high word arrives first and is read in its own statement, which fixes the order of the two
  // receives.
  const std::uint32_t high = RECV16();
  const std::uint32_t position = high << 16 | RECV16();
  // On a link error the skip and end address of the previous stop are kept, since the position
  // just read cannot be used.
  if (!hs_error_good()) return false;
  const TraceStopPoint stop = trace_stop_point(position);
  s.skip = stop.skip;
  s.end_address = stop.end_address;
  // Compared before the filler is added, as only the rounded end can equal the buffer size. When
  // they are equal, no rewind is sent and first_read stays as trace_start left it.
  if (s.end_address != s.buffer_size) {
    send_short({kEscape, kRewind});
    empty_read_ahead();
    s.first_read = true;
  }
  // The filler counts as part of the read-out, so the end grows with it: 0x1000 with skip 10
  // becomes 0x100A.
  s.end_address += s.skip;
  empty_read_ahead();
  return hs_error_good();
}

// Fills the buffer from three sources in order: the filler once after a start or rewind, then the
// read-ahead bytes, then the probe. With skip 10 and an empty read-ahead, a buffer of 1034 bytes
// gets 10 filler bytes and one fetched kilobyte.
bool trace_read(std::span<std::uint8_t> buffer) {
  auto& s = state();
  if (buffer.empty()) return true;
  std::size_t filled = 0;
  if (s.first_read) {
    s.first_read = false;
    filled = std::min<std::size_t>(s.skip, buffer.size());
    std::fill_n(buffer.begin(), filled, kFiller);
  }
  const std::size_t buffered = std::min(s.write_index - s.read_index, buffer.size() - filled);
  std::copy_n(s.read_ahead.begin() + static_cast<std::ptrdiff_t>(s.read_index), buffered,
              buffer.begin() + static_cast<std::ptrdiff_t>(filled));
  s.read_index += buffered;
  filled += buffered;
  if (filled == buffer.size()) return true;
  // Getting here means the read-ahead is used up, so fetch_from_probe may reset it without losing
  // data.
  const auto missing = buffer.subspan(filled);
  if (fetch_from_probe(missing) && hs_error_good()) return true;
  // Nothing of a failed fetch passes for trace data, now or at the next read.
  std::fill(missing.begin(), missing.end(), std::uint8_t{0});
  empty_read_ahead();
  return false;
}

}  // namespace kv::probe::feature_detail
