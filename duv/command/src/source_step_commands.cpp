// The source-level steps: HGO, HSTEP, HSTEPFOR and SS end at the start of a
// source line, as the symbol services tell (kv/command/map_symbols.h). Where
// they find no line the steps end at their instruction limit.
#include <optional>

#include "kv/arm/arm_core_model.h"
#include "kv/command/register_commands.h"
#include "kv/dbinfo/per_core.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "kv/transport/constdat.h"
#include "run_command_handlers.h"
#include "run_stops.h"
#include "run_support.h"
#include "step_loop.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kSourceNotShowing = 61;
constexpr std::uint32_t kSourceStepLimit = 750;
constexpr const char* kStepAborted = "Step command aborted by user.";

bool line_begins_at(std::uint32_t address) { return run_stops::source_line_begins_at(address); }

bool show_each_step() { return transport::connection_settings().show_hstep_assembly_details_new; }

bool debug_information_loaded() {
  if (dbinfo::get_debug_info_loaded()) return true;
  write_status_line("Error: No debug information loaded. Use the HLOAD or LOAD command.");
  return false;
}

// Steps on to the start of a source line. A breakpoint on the way ends it
// with a line of its own.
void source_step(std::uint32_t limit, bool show_each) {
  if (run_stops::has_breakpoint(arm::current_pc()) || line_begins_at(arm::current_pc())) return;
  const RunDeadline deadline;
  const LoopEnd end = step_until(
      deadline, limit, [](std::uint32_t pc) { return run_stops::has_breakpoint(pc) || line_begins_at(pc); },
      [&](std::uint32_t) {
        if (show_each) engine::request_refresh();
      });
  if (end == LoopEnd::goal && run_stops::has_breakpoint(arm::current_pc()))
    write_status_line("Preset breakpoint reached.");
  report_loop_end(end, deadline, kStepAborted);
}

}  // namespace

void hgo_command() {
  if (!debug_information_loaded()) return;
  go_command();
  // A run that GO left running has no line to step to yet.
  if (engine::run_in_progress()) return;
  const CommandRun command_run;
  source_step(kSourceStepLimit, false);
  refresh_after_stop();
}

void hstep_command() {
  if (!debug_information_loaded()) return;
  const std::uint32_t count = valid_argument(2).value_or(1);
  const bool show_each = show_each_step();
  run_stops::clear_watchpoint_hits();
  const RunDeadline deadline;
  const CommandRun command_run;
  const LoopEnd end = step_until(
      deadline, count, [](std::uint32_t) { return false; },
      [&](std::uint32_t) {
        if (show_each) engine::request_refresh();
      });
  report_loop_end(end, deadline, kStepAborted);
  if (end == LoopEnd::limit) source_step(kSourceStepLimit, show_each);
  refresh_after_stop();
}

void hstepfor_command() {
  if (!debug_information_loaded()) return;
  const bool show_each = show_each_step();
  run_stops::clear_watchpoint_hits();
  const RunDeadline deadline;
  const CommandRun command_run;
  const LoopEnd end = step_until(
      deadline, kNoStepLimit, [](std::uint32_t pc) { return run_stops::has_breakpoint(pc); },
      [&](std::uint32_t pc) {
        if (show_each || line_begins_at(pc)) engine::request_refresh();
      });
  report_loop_end(end, deadline, "Stepfor command aborted by user.");
  if (end == LoopEnd::goal) {
    write_status_line("Preset breakpoint reached.");
    source_step(kSourceStepLimit, show_each);
  }
  refresh_after_stop();
}

// Each line start counts; without one in reach a line's steps end at the
// source-step limit, so SS always ends.
void source_step_command() {
  run_stops::clear_watchpoint_hits();
  if (!dbinfo::get_debug_info_loaded()) return engine::show_interpreter_message(kSourceNotShowing);
  const std::uint32_t lines = valid_argument(2).value_or(1);
  const RunDeadline deadline;
  const CommandRun command_run;
  for (std::uint32_t line = 0; line < lines; ++line) {
    const LoopEnd end = step_until(deadline, kSourceStepLimit, line_begins_at, [](std::uint32_t) {});
    report_loop_end(end, deadline, "Source Step command aborted by user.");
    if (end != LoopEnd::goal && end != LoopEnd::limit) break;
    engine::request_refresh();
  }
  refresh_after_stop();
}

}  // namespace kv::command
