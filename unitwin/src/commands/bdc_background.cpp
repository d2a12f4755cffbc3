// Bringing a running target into active background mode: enabling the BDC,
// its clock source, the BACKGROUND command (0x90) and the wait for it; the
// check that a stopped target still answers at the measured speed.
#include "bdc_transfer.h"
#include "command_support.h"
#include "kv/host_services.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/sync_and_speed.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kBackground = 0x90;
constexpr int kFreezePolls = 200;
constexpr int kUnpoweredPollWeight = 25;
constexpr std::uint16_t kSyncPatterns[] = {0x0555, 0x0AAA};

bool synchronise() {
  do_sync_and_set_io_delay(protocol_options().sync_value);
  return sync_ok();
}

// After a change of the clock source the BDC clock is measured again.
void select_clock(std::uint8_t control) {
  WRITE_CONTROL(control);
  delay_ms(protocol_options().sync_value);
  synchronise();
}

}  // namespace

bool WAIT_FOR_FREEZE() {
  log_command("WAIT_FOR_FREEZE");
  int polls = 0;
  bool frozen = false;
  while (polls < kFreezePolls) {
    frozen = TEST_FOR_FREEZE();
    if (frozen) break;
    ++polls;
    if (target_known_unpowered()) polls += kUnpoweredPollWeight;
  }
  log_line(frozen ? "RESULT = TRUE" : "RESULT = FALSE");
  return frozen;
}

bool ENABLE_BDM_MODE() {
  log_command("ENABLE_BDM_MODE");
  if (!synchronise()) return false;
  const std::uint8_t status = read_status();
  if ((status & kBdcEnable) == 0) until_hs_good([status] { WRITE_CONTROL(status | kBdcEnable); });
  // The enable just written is part of the register now.
  const std::uint8_t enabled = read_status();
  const bool clock_selected = (enabled & kBdcClockSelect) != 0;
  if (protocol_options().clock_select && !clock_selected)
    select_clock(enabled | kBdcClockSelect);
  else if (!protocol_options().clock_select && clock_selected)
    select_clock(enabled & static_cast<std::uint8_t>(~kBdcClockSelect));
  return true;
}

bool GO_TO_BACKGROUND() {
  log_command("GO_TO_BACKGROUND");
  if (!synchronise()) return false;
  synchronise();
  if (!ENABLE_BDM_MODE()) return false;
  synchronise();
  constexpr std::uint8_t kEnabledAndActive = kBdcEnable | kBdcActive;
  if ((read_status() & kEnabledAndActive) != kEnabledAndActive) {
    until_hs_good([] {
      synchronise();
      run_bdc_command({{kBackground}});
      synchronise();
    });
  }
  const bool frozen = WAIT_FOR_FREEZE();
  synchronise();
  return frozen;
}

bool check_target_sync_while_stopped() {
  log_command("CHECK_TARGET_SYNC_WHILE_STOPPED");
  bool matched = true;
  {
    HandshakeCheckOff off;
    const std::uint16_t saved = read_breakpoint();
    for (std::uint16_t pattern : kSyncPatterns) {
      write_breakpoint(pattern);
      matched = read_breakpoint() == pattern && matched;
    }
    write_breakpoint(saved);
  }
  const bool result = matched && HS_ERROR() != 0;
  if (result) log_line("TRUE");
  return result;
}

}  // namespace kv::unitwin
