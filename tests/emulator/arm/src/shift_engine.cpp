/*
 * Decodes probe shift commands, runs them on an SWD port or a JTAG chain and packs the captured
 * answers. handle_probe_command picks the branch from the first byte; a shift packet then carries
 * a 16-bit entry count, high byte first, and a body that run_swd or run_jtag walks with a Reader.
 * Presets stored by upload are picked up later by JTAG entries in the USB form. A body that ends
 * early still returns the entries gathered so far, while nullopt means the command has no reply.
 */
#include "kvemu/arm/shift_engine.h"

#include "kvemu/record_list.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kSwdPacket = 4;
constexpr std::uint8_t kJtagPacket = 5;
constexpr std::uint8_t kUploadFullPresets = 0x10;
constexpr std::uint8_t kUploadTmsPresets = 0x11;
constexpr std::uint8_t kSwdConnect = 18;

// Mirrors the bit order of a byte: bit k moves to bit 7 - k, so 0x12 becomes 0x48.
std::uint8_t flip(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int k = 0; k < 8; ++k)
    if (b & (1u << k)) r = static_cast<std::uint8_t>(r | (0x80u >> k));
  return r;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool has(std::size_t n) const { return position_ + n <= bytes_.size(); }
  // There is no bounds check here, so callers must ask has() for the bytes before taking them.
  std::uint8_t next() { return bytes_[position_++]; }
  // The high byte comes first. Separate statements fix the order of the two reads, and reversal
  // works inside each byte, not across the pair.
  std::uint16_t next16(bool reversed) {
    const std::uint8_t high = reversed ? flip(next()) : next();
    const std::uint8_t low = reversed ? flip(next()) : next();
    return static_cast<std::uint16_t>((high << 8) | low);
  }
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// TDO bits gathered into bytes first bit highest, each new bit shifted in at bit 0.
void append_network_capture(std::vector<std::uint8_t>& out, const std::vector<bool>& tdo) {
  auto pack = [&](std::size_t from, std::size_t to) {
    unsigned v = 0;
    for (std::size_t k = from; k < to; ++k) v = (v << 1) | (tdo[k] ? 1u : 0u);
    return static_cast<std::uint8_t>(v);
  };
  const std::size_t n = tdo.size();
  // With 10 bits the first eight fill this byte and the last two land in bits 1..0 of the second.
  // With eight or fewer this byte is 0, so TDO bits 1, 0, 1 give 0x00 0x05.
  const std::uint8_t first = n > 8 ? pack(0, 8) : 0;
  const std::uint8_t second = n > 8 ? pack(8, n) : pack(0, n);
  out.push_back(first);
  out.push_back(second);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ShiftEngine::handle_probe_command(
    std::span<const std::uint8_t> command, ShiftWireForm form) {
  if (command.empty()) return std::nullopt;
  const std::uint8_t sub = command[0];
  if (sub == kSwdConnect) {
    ++swd_connects_;
    if (swd_) swd_->line_reset();
    return std::vector<std::uint8_t>{};
  }
  if (sub == kUploadFullPresets || sub == kUploadTmsPresets) {
    upload(command.subspan(1), sub == kUploadFullPresets);
    return std::vector<std::uint8_t>{};
  }
  if (sub != kSwdPacket && sub != kJtagPacket) return std::nullopt;
  // The cut holds back shift packets only; connect and preset uploads have been answered above.
  if (cut_ && cut_->cut()) return std::nullopt;
  if (command.size() < 3) {
    errors_.push_back("shift packet without an entry count");
    return std::vector<std::uint8_t>{};
  }
  const std::size_t count = (std::size_t{command[1]} << 8) | command[2];
  const std::span<const std::uint8_t> body = command.subspan(3);
  return sub == kSwdPacket ? run_swd(body, count, form) : run_jtag(body, count, form);
}

void ShiftEngine::upload(std::span<const std::uint8_t> args, bool with_tdi) {
  Reader in(args);
  if (!in.has(1)) return;
  const std::uint8_t offset = in.next();
  // Full presets start at slot 0 and TMS-only ones at slot 16. Offset 2 in a TMS upload therefore
  // begins at slot 18, which a JTAG entry names with head byte 82.
  const unsigned first = (with_tdi ? 0u : 16u) + offset;
  for (unsigned k = 0; k < 8 && first + k < presets_.size(); ++k) {
    // A full preset takes five bytes (TDI, TMS, bit count) and a TMS-only one three. Running short
    // keeps the presets already stored.
    if (!in.has(with_tdi ? 5 : 3)) {
      errors_.push_back("short preset upload");
      return;
    }
    Preset& p = presets_[first + k];
    p.tdi = with_tdi ? in.next16(false) : 0;
    p.tms = in.next16(false);
    p.bit_count = in.next();
    p.loaded = true;
  }
}

ShiftEngine::Reply ShiftEngine::run_swd(std::span<const std::uint8_t> body, std::size_t count,
                                        ShiftWireForm form) {
  const bool reversed = form == ShiftWireForm::bit_reversed;
  Reader in(body);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    // For an unanswered entry the cut decides what becomes of the partial reply, and the packet is
    // not recorded.
    if (!entry_answered()) return cut_->reply(std::move(out));
    if (!in.has(5)) {
      errors_.push_back("SWD packet ends inside entry " + std::to_string(i));
      break;
    }
    const std::uint8_t request = reversed ? flip(in.next()) : in.next();
    const std::uint16_t high = in.next16(reversed);
    const std::uint16_t low = in.next16(reversed);
    const SwdReply reply = swd_ ? swd_->transfer(request, (std::uint32_t{high} << 16) | low) : SwdReply{};
    const auto status = static_cast<std::uint8_t>(static_cast<unsigned>(reply.ack) << 5);
    const std::uint32_t d = reply.data;
    // After the status, data 0x11223344 goes out in the reversed form as 44 33 22 11 with each
    // byte mirrored. The USB form sends 33 44 11 22: low halfword first, high byte leading in each
    // half.
    if (reversed) {
      out.insert(out.end(),
                 {flip(status), flip(static_cast<std::uint8_t>(d)), flip(static_cast<std::uint8_t>(d >> 8)),
                  flip(static_cast<std::uint8_t>(d >> 16)), flip(static_cast<std::uint8_t>(d >> 24))});
    } else {
      out.insert(out.end(), {status, static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d),
                             static_cast<std::uint8_t>(d >> 24), static_cast<std::uint8_t>(d >> 16)});
    }
  }
  // This is also reached after a short body, so the record pairs the announced count with the
  // bytes really consumed.
  append_record(packets_, PacketRecord{true, count, in.position()}, record_limit_);
  return out;
}

ShiftEngine::Reply ShiftEngine::run_jtag(std::span<const std::uint8_t> body, std::size_t count,
                                         ShiftWireForm form) {
  const bool reversed = form == ShiftWireForm::bit_reversed;
  Reader in(body);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    if (!entry_answered()) return cut_->reply(std::move(out));
    if (!in.has(1)) {
      errors_.push_back("JTAG packet ends inside entry " + std::to_string(i));
      break;
    }
    const std::uint8_t head = in.next();
    std::uint16_t tdi = 0;
    std::uint16_t tms = 0;
    unsigned bits = head;
    // Only the USB form has presets. Heads 64 to 79 use the stored TDI as well, while 80 to 95
    // take TDI from the packet; other heads are the bit count itself.
    if (!reversed && head >= 64 && head < 96) {
      const Preset& p = presets_[head - 64u];
      if (!p.loaded) errors_.push_back("preset slot " + std::to_string(head) + " used before upload");
      bits = p.bit_count;
      tms = p.tms;
      tdi = p.tdi;
      if (head >= 80) {
        if (!in.has(2)) break;
        tdi = in.next16(false);
      }
    } else {
      if (!in.has(4)) {
        errors_.push_back("JTAG packet ends inside entry " + std::to_string(i));
        break;
      }
      // The reversed form interleaves TDI and TMS bytes, high pair first, instead of sending two
      // whole halfwords.
      if (reversed) {
        const std::uint8_t tdi_high = flip(in.next());
        const std::uint8_t tms_high = flip(in.next());
        const std::uint8_t tdi_low = flip(in.next());
        const std::uint8_t tms_low = flip(in.next());
        tdi = static_cast<std::uint16_t>((tdi_high << 8) | tdi_low);
        tms = static_cast<std::uint16_t>((tms_high << 8) | tms_low);
      } else {
        tdi = in.next16(false);
        tms = in.next16(false);
      }
    }
    // Zero bits are reported but still yield two reply bytes, so replies stay in step with
    // entries. Larger counts are clamped to 16, the width of tdi and tms.
    if (bits == 0 || bits > 16) {
      errors_.push_back("JTAG entry " + std::to_string(i) + " with " + std::to_string(bits) + " bits");
      bits = bits > 16 ? 16 : bits;
    }
    std::vector<bool> tdo(bits);
    std::uint16_t capture = 0;
    for (unsigned k = 0; k < bits; ++k) {
      tdo[k] = chain_ ? chain_->clock((tms >> k) & 1u, (tdi >> k) & 1u) : false;
      // The last bit clocked lands in bit 15 and the first in bit 16 - bits, so a 4-bit shift
      // fills bits 12 to 15.
      if (tdo[k]) capture = static_cast<std::uint16_t>(capture | (1u << (16 - bits + k)));
    }
    if (reversed) {
      append_network_capture(out, tdo);
    } else {
      out.push_back(static_cast<std::uint8_t>(capture >> 8));
      out.push_back(static_cast<std::uint8_t>(capture));
    }
  }
  append_record(packets_, PacketRecord{false, count, in.position()}, record_limit_);
  return out;
}

}  // namespace kvemu::arm
