// The target's reset line as the probe sees it: 7, 6 reads it with the
// reset-occurred latch, 7, 9 clears the latch. Firmware before 3.30 (3.31
// for the latch) has cable words 111 (status) and 254 (control) instead.
#include "command_support.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/probe_firmware.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kReadResetLine = 6;
constexpr std::uint8_t kClearResetLatch = 9;
constexpr std::uint16_t kOldResetHighBit = 0x8000;
constexpr std::uint16_t kOldResetOccurredBit = 0x2000;
constexpr std::uint8_t kResetHighBit = 0x80;
constexpr std::uint8_t kResetOccurredBit = 0x40;

// Has its own limit, one minor step above that of the read command: 3.30 still clears the latch
// through the control word.
bool has_latch_command() {
  const InterfaceRevision& r = interface_revision();
  return r.major >= 4 || (r.major == 3 && r.minor >= 31);
}

// A low line is reported first and leaves the latch alone, so the reset is still reported once the
// line is high. With the newer bits, $40 gives low, $80 gives high, and $C0 gives occurred and
// clears the latch, so one reset is not reported twice.
KVResetState state_of(bool line_high, bool occurred) {
  if (!line_high) return KVResetState::KVResetIsLow;
  if (!occurred) return KVResetState::KVResetIsHigh;
  clear_reset_flag();
  return KVResetState::KVResetOccured;
}

}  // namespace

void clear_reset_flag() {
  log_command("CLEAR_RESET_FLAG");
  if (on_probe_firmware_library()) {
    log_line("Warning 14518 - Command not implemented.");
    return;
  }
  if (has_latch_command()) {
    send_probe_byte(kEscape);
    send_last_probe_byte_short(kClearResetLatch);
    return;
  }
  const std::uint16_t control = READ_CABLE_WORD(kCableControlWord);
  // The latch bit is written as 0 and then as 1. Both writes start from the same read, so the
  // other control bits stay as they were and the latch bit ends up set.
  WRITE_CABLE_WORD(kCableControlWord, control & static_cast<std::uint16_t>(~kResetLatchBit));
  WRITE_CABLE_WORD(kCableControlWord, control | kResetLatchBit);
}

KVResetState read_reset_state() {
  log_command("READ_RESET_STATE");
  if (on_probe_firmware_library()) {
    log_line("Warning 15019 - Command not implemented.");
    return KVResetState::KVResetIsHigh;
  }
  // A target known to have no supply is reported as low without asking for the line. When no
  // supply reading is possible, the line is read as usual.
  if (target_known_unpowered()) return KVResetState::KVResetIsLow;
  if (has_old_firmware()) {
    // The old status word has its flags at $8000 and $2000, the newer reply byte at $80 and $40;
    // state_of receives plain booleans and serves both.
    const std::uint16_t status = READ_CABLE_WORD(kCableStatusWord);
    return state_of((status & kOldResetHighBit) != 0, (status & kOldResetOccurredBit) != 0);
  }
  until_hs_good([] {
    send_probe_byte(kEscape);
    send_last_probe_byte_short(kReadResetLine);
    RECV16();
  });
  const auto line = static_cast<std::uint8_t>(last_received_value());
  return state_of((line & kResetHighBit) != 0, (line & kResetOccurredBit) != 0);
}

}  // namespace kv::unitwin
