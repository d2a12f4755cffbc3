// The host's run control: target_resume starts the core and returns, and the
// stop is completed when the host next finds the core halted.
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/run_commands.h"
#include "kv/current_core.h"
#include "kv/disasm/trace_ring.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_state.h"
#include "kv/gui_decl.h"
#include "run_state.h"
#include "run_stops.h"
#include "run_support.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kPresetBreakpoint = 4;

void report_breakpoint() {
  engine::push_target_state(engine::tgt_Breakpoint, "Breakpoint Encountered.");
  engine::show_interpreter_message(kPresetBreakpoint);
}

// A command that stopped waiting left its own stops in the target; they go
// with the stop of the run.
void take_out_what_commands_left() {
  LeftInTarget& left = left_in_target();
  if (left.counters) run_stops::restore_counters();
  if (left.temporary_breakpoint) run_stops::remove_breakpoint(*left.temporary_breakpoint);
  if (left.placed_stop) take_out_placed_stop(*left.placed_stop);
  left = LeftInTarget{};
}

bool at_placed_stop(std::uint32_t pc) {
  const auto& placed = left_in_target().placed_stop;
  return placed && placed->address == pc;
}

}  // namespace

void resume_current_core() {
  const ScopedCurrentCore keep;
  set_stopped_on_breakpoint(false);
  engine::set_cache_lines_valid(false);
  if (run_stops::has_breakpoint(arm::current_pc()) && step_off_breakpoint()) {
    if (!wait_after_step()) return;
    if (run_stops::has_breakpoint(read_pc())) {
      set_stopped_on_breakpoint(true);
      return;
    }
  }
  run_stops::insert_stops();
  arm::arm_resume();
  set_core_pending_flag(arm_current_core(), 1);
}

void process_stop() {
  engine::set_run_in_progress(false);
  engine::set_cache_lines_valid(false);
  run_stops::extract_stops();
  const std::uint32_t pc = read_pc();
  if (run_stops::has_hardware_breakpoint(pc) || stopped_on_breakpoint() || at_placed_stop(pc)) {
    report_breakpoint();
  } else if (run_stops::has_software_breakpoint(pc)) {
    report_breakpoint();
    write_back_pc();
  }
  take_out_what_commands_left();
  run_stops::report_preset_watchpoint(true);
  set_stopped_on_breakpoint(false);
  // The stop is complete; a later poll must not report it again.
  set_core_pending_flag(arm_current_core(), 0);
  disasm::end_trace_capture();
}

}  // namespace kv::command
