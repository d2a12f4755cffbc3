// The run loops' view of the breakpoint, watchpoint and counter tables
// (kv/command/breakpoints.h) of the current core.
#include "run_stops.h"

#include "breakpoint_code.h"
#include "kv/command/map_symbols.h"

namespace kv::command::run_stops {

bool hardware_breakpoints_allowed() { return command::hardware_breakpoints_allowed(); }
bool has_breakpoint(std::uint32_t address) { return find_breakpoint(address); }
bool has_hardware_breakpoint(std::uint32_t address) { return is_hardware_breakpoint_at(address); }
bool has_software_breakpoint(std::uint32_t address) { return is_software_breakpoint_at(address); }

// Each call uses up a pass, so call it once per stop. With pass_count and remaining_count both 3,
// two calls return false and leave 2 and then 1; the third reloads 3 and returns true.
bool pass_count_reached(std::uint32_t address) {
  if (!find_breakpoint(address)) return true;
  breakpoint_rec& breakpoint = command::breakpoint_at(breakpoint_index());
  // Remaining counts of 0 and 1 both mean that this pass is the one that stops.
  if (breakpoint.remaining_count > 1) {
    --breakpoint.remaining_count;
    return false;
  }
  breakpoint.remaining_count = breakpoint.pass_count;
  return true;
}

bool add_temporary_breakpoint(std::uint32_t address) { return add_breakpoint(address, 1); }
void remove_breakpoint(std::uint32_t address) { command::remove_breakpoint(address); }

void insert_stops() {
  insert_breakpoints();
  insert_watchpoints();
}

// The hits are collected at the same point as the breakpoints come out, so a caller that wants
// only the breakpoints moved uses take_breakpoints_out instead.
void extract_stops() {
  extract_breakpoints();
  collect_watchpoint_hits();
}

void take_breakpoints_out() { extract_breakpoints(); }
void put_breakpoints_in() { insert_breakpoints(); }

// The lookup comes first because breakpoint_index() refers to the entry that find_breakpoint has
// just found. Without an entry nothing is written. Pair this with replace_software_breakpoint once
// the step is done, or the breakpoint stays out of the code.
void lift_software_breakpoint(std::uint32_t address) {
  if (find_breakpoint(address)) put_back_breakpoint_code(breakpoint_index());
}

void replace_software_breakpoint(std::uint32_t address) {
  if (find_breakpoint(address)) write_breakpoint_again(breakpoint_index());
}

void clear_watchpoint_hits() { command::clear_watchpoint_hits(); }
bool report_preset_watchpoint(bool report) { return command::report_preset_watchpoint(report); }

bool counters_exist() { return counter_count() != 0; }
bool has_counter(std::uint32_t address) { return find_counter(address); }
void clear_counter_hits() { command::clear_counter_hits(); }

// An address without a counter is ignored, so a caller may pass any PC.
void count_hit_at(std::uint32_t address) {
  if (find_counter(address)) ++counter_at(counter_index()).hits;
}

bool insert_counters() { return command::insert_counters(); }
void restore_counters() { command::restore_counters(); }

void lift_counter(std::uint32_t address) {
  if (find_counter(address)) put_back_counter_code(counter_index());
}

void replace_counter(std::uint32_t address) {
  if (find_counter(address)) write_counter_again(counter_index());
}

bool source_line_begins_at(std::uint32_t address) {
  return map_symbols().source_line_at_address(address).has_value();
}

// The flush follows a successful write, before the caller gets the saved code that restore_code
// later needs.
std::optional<SavedCode> write_breakpoint_instruction(std::uint32_t address) {
  SavedCode saved;
  if (!write_breakpoint_code(address, breakpoint_instruction(), saved)) return std::nullopt;
  flush_target_writes();
  return saved;
}

void restore_code(std::uint32_t address, const SavedCode& saved) {
  put_back_code(address, saved);
  flush_target_writes();
}

}  // namespace kv::command::run_stops
