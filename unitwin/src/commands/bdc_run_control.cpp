// GO (0x08) and TRACE1 (0x10), each followed by a new measurement of the
// BDC clock when the re-synchronise option is on; the freeze test and the
// check of the reset vector after the target ran.
#include "bdc_transfer.h"
#include "command_support.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/sync_and_speed.h"

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kGo = 0x08;
constexpr std::uint8_t kTrace1 = 0x10;
constexpr std::uint32_t kSettleAfterGoMs = 100;
constexpr std::uint32_t kResetVectorLong = 0xFFFC;

struct RunState {
  bool target_state_changed = true;
  bool vector_reads_zero = false;
};

RunState& state() {
  static UnitState<RunState> s;
  return *s;
}

void resynchronise(std::uint32_t pause_ms) {
  const ProtocolOptions& options = protocol_options();
  if (!options.resynchronise) return;
  delay_ms(pause_ms);
  do_sync_and_set_io_delay(options.sync_value);
}

}  // namespace

void RESUME() {
  log_command("RESUME");
  mark_target_state_changed();
  run_bdc_command({{kGo}});
  resynchronise(kSettleAfterGoMs);
}

void SINGLE_STEP() {
  log_command("SINGLE_STEP");
  mark_target_state_changed();
  run_bdc_command({{kTrace1}});
  resynchronise(protocol_options().sync_value);
}

bool TEST_FOR_FREEZE() {
  log_command("TEST_FOR_FREEZE");
  return (read_status() & kBdcActive) != 0;
}

void mark_target_state_changed() { state().target_state_changed = true; }

bool reset_vector_reads_zero() {
  RunState& s = state();
  if (s.target_state_changed) {
    s.vector_reads_zero = READ_DATA_LONG(kResetVectorLong) == 0;
    s.target_state_changed = false;
  }
  return s.vector_reads_zero;
}

}  // namespace kv::unitwin
