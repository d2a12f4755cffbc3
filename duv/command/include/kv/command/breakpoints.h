// The engine's stop conditions: code breakpoints (one row per core, each a
// hardware comparator or a breakpoint instruction in target memory, with a
// pass count), up to four data watchpoints and up to 50 pass counters. They
// live here and are in the target only from their insertion before a run
// until their extraction after the stop.
//
//   insert_breakpoints(); insert_watchpoints();   // before a run
//   ... resume, wait for the stop ...
//   extract_breakpoints(); collect_watchpoint_hits(); report_preset_watchpoint(true);
#pragma once

#include <cstdint>

namespace kv::command {

enum class TBreakpoint_setting : std::uint8_t { Auto = 0, HWBreaks_only = 1, SWBreaks_only = 2 };
TBreakpoint_setting breakpoint_setting();
void set_breakpoint_setting(TBreakpoint_setting setting);

// The breakpoint instruction for the current core, chosen before each use.
struct BreakpointInstruction {
  std::uint8_t size = 2;  // bytes: 2 or 4
  std::uint32_t value = 0xBE00;
};
BreakpointInstruction breakpoint_instruction();

// Code that a breakpoint instruction or counter covers while it is in the
// target; size 0: nothing written in this pass.
struct SavedCode {
  std::uint32_t code = 0;
  std::uint8_t size = 0;
};

struct breakpoint_rec {
  std::uint32_t address = 0;  // the vector core's given address times 4
  std::uint32_t source_file = 0;
  std::uint16_t source_line = 0;
  SavedCode saved;
  std::uint16_t remaining_count = 0;
  std::uint16_t pass_count = 0;
  bool hardware = false;
  // The last insertion set comparator `position` for it.
  bool comparator_set = false;
};

inline constexpr std::uint32_t kBreakpointCores = 10;
inline constexpr std::uint32_t kMaxBreakpointsPerCore = 255;
inline constexpr std::uint32_t kBreakpointRowStep = 25;

// ---- the current core's breakpoint row, positions from 1 ----
bool find_breakpoint(std::uint32_t address);
// The position the last find_breakpoint reached (count + 1 when not found).
std::uint32_t breakpoint_index();
std::uint8_t breakpoint_count();
// Core 1..10; 0 for any other number.
std::uint8_t breakpoint_count_of_core(std::uint32_t core);
// Room of the current core's row (it grows by 25 entries).
std::uint32_t breakpoint_row_length();
breakpoint_rec& breakpoint_at(std::uint32_t position);
// FALSE (table unchanged) when it cannot be placed or the count is outside 1..0xFFFF.
bool add_breakpoint(std::uint32_t address, std::int32_t pass_count);
void remove_breakpoint(std::uint32_t address);
// NOBR without an address: the current core's count := 0.
void clear_breakpoints();
std::uint32_t count_hardware_breakpoints();
bool is_hardware_breakpoint_at(std::uint32_t address);
bool is_software_breakpoint_at(std::uint32_t address);
// In one of the RAM ranges of the host's device record (at most 16 are read).
bool is_address_in_ram(std::uint32_t address);

// Writes the current core's breakpoints into the target; FALSE when a
// software breakpoint did not read back (message 11, the rest not written).
bool insert_breakpoints();
// Takes out exactly what the last insertion wrote.
void extract_breakpoints();
bool breakpoints_written();
// A software breakpoint at `position` while the core stopped on it: its code
// back for one step, then the instruction again.
void put_back_breakpoint_code(std::uint32_t position);
bool write_breakpoint_again(std::uint32_t position);

void allow_hardware_breakpoints();
bool hardware_breakpoints_allowed();
// The engine state reset of the connect sequence: every core's count 0,
// hardware breakpoints not allowed.
void reset_breakpoint_tables();
void mark_breakpoints_incomplete();
// TRUE to go on; asks the user when a set_breakpoint of the host failed.
bool confirm_incomplete_breakpoints();
void list_breakpoints();

// ---- watchpoints, one table for all cores, numbered from 1 ----
inline constexpr std::uint32_t kMaxWatchpoints = 4;
struct watchpoint_rec {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t access_type = 0;  // 1 write, 2 read, 3 read or write
  bool hit = false;
};
std::uint32_t watchpoint_count();
const watchpoint_rec& watchpoint_at(std::uint32_t number);
bool add_watchpoint(std::uint32_t start, std::uint32_t end, std::uint8_t access_type);
void remove_watchpoints_at(std::uint32_t address);
bool watchpoint_hit_at(std::uint32_t address);
void clear_watchpoint_hits();
void clear_watchpoints();
void insert_watchpoints();
void collect_watchpoint_hits();
bool report_preset_watchpoint(bool report);
void list_watchpoints();

// ---- pass counters, one table for all cores, numbered from 1 ----
inline constexpr std::uint32_t kMaxCounters = 50;
struct counter {
  std::uint32_t address = 0;
  std::uint32_t source_file = 0;
  std::uint16_t source_line = 0;
  SavedCode saved;
  std::int32_t hits = 0;
};
bool find_counter(std::uint32_t address);
// The position the last find_counter found.
std::uint32_t counter_index();
std::uint32_t counter_count();
counter& counter_at(std::uint32_t number);
// FALSE with message 14 when 50 counters exist.
bool add_counter(std::uint32_t address);
// Removes the counter at counter_index().
void remove_counter();
void clear_counter_hits();
// FALSE when a counter did not read back (message 15, the rest not written).
bool insert_counters();
void restore_counters();
void put_back_counter_code(std::uint32_t number);
bool write_counter_again(std::uint32_t number);
void list_counters();

// ---- the commands ----
void br_command();
void nobr_command();
void counter_command();
void setwatch_command();
void clearwatch_command();
void nowatch_command();

}  // namespace kv::command
