// What the run commands need of the breakpoint, watchpoint and counter tables
// of the current core, in the words the run loops use.
#pragma once

#include <cstdint>
#include <optional>

#include "kv/command/breakpoints.h"

namespace kv::command::run_stops {

// While FALSE (before a connect completes) no breakpoint uses a comparator.
bool hardware_breakpoints_allowed();
bool has_breakpoint(std::uint32_t address);
bool has_hardware_breakpoint(std::uint32_t address);
bool has_software_breakpoint(std::uint32_t address);
// Counts a pass of the breakpoint at `address`: TRUE when none is there or its
// count is used up (the count is then reloaded).
bool pass_count_reached(std::uint32_t address);
// A breakpoint with pass count 1; FALSE when it cannot be placed.
bool add_temporary_breakpoint(std::uint32_t address);
void remove_breakpoint(std::uint32_t address);

// Breakpoints and watchpoints into the target, and out again (the watchpoint
// hits collected).
void insert_stops();
void extract_stops();
// The breakpoints alone out of the target and in again.
void take_breakpoints_out();
void put_breakpoints_in();
// The code saved under the software breakpoint at `address` back into
// memory, and the breakpoint instruction written again.
void lift_software_breakpoint(std::uint32_t address);
void replace_software_breakpoint(std::uint32_t address);

void clear_watchpoint_hits();
bool report_preset_watchpoint(bool report);

bool counters_exist();
bool has_counter(std::uint32_t address);
void clear_counter_hits();
void count_hit_at(std::uint32_t address);
bool insert_counters();
void restore_counters();
void lift_counter(std::uint32_t address);
void replace_counter(std::uint32_t address);

// A source line of the debug information begins at `address`.
bool source_line_begins_at(std::uint32_t address);

// A breakpoint instruction written at `address` outside the tables; the code
// it replaced, or nothing when the read-back differed (the code is then back).
std::optional<SavedCode> write_breakpoint_instruction(std::uint32_t address);
void restore_code(std::uint32_t address, const SavedCode& saved);

}  // namespace kv::command::run_stops
