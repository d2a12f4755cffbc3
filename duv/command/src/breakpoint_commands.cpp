// BR, NOBR, COUNTER, SETWATCH, CLEARWATCH and NOWATCH. The interpreter has
// evaluated word 2 into the argument before it dispatches here.
#include <optional>
#include <string>

#include "kv/command/argument.h"
#include "kv/command/breakpoints.h"
#include "kv/command/command_parser.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

// This number goes to engine::show_message; the 16-bit ones below go to show_interpreter_message,
// so the two 1s are used with different calls.
constexpr std::uint32_t kImproperParameterValue = 1;
constexpr std::uint16_t kImproperParameter = 1;
constexpr std::uint16_t kBreakpointOnOddAddress = 3;
constexpr std::uint16_t kCounterOnOddAddress = 17;
constexpr std::uint16_t kCounterAtBreakpoint = 18;
constexpr std::uint16_t kBreakpointAtCounter = 35;

// ARM and Thumb instructions start on even addresses, so an odd one cannot be the start of an
// instruction.
bool is_odd(std::uint32_t address) { return (address & 1u) != 0; }

std::string upper_word(std::int32_t n) { return upper_case(trim_string(word(n))); }

// The result is a bit set, 1 for write and 2 for read, so both together give 3. The modifier must
// already be in upper case.
std::optional<std::uint8_t> access_type_of(const std::string& modifier) {
  if (modifier == "R") return 2;
  if (modifier == "W") return 1;
  if (modifier == "RW" || modifier == "WR" || modifier == "R/W" || modifier == "W/R") return 3;
  return std::nullopt;
}

// Overwrites the one shared argument result, so a caller that still needs the argument of word 2
// must copy it first.
std::optional<std::uint32_t> argument_of_word(std::int32_t n) {
  evaluate_argument(n);
  if (argument_error()) return std::nullopt;
  return argument_value();
}

void add_watchpoint_from_words() {
  if (const std::string keyword = upper_word(2); keyword != "ADDR" && keyword != "ADDRESS") {
    write_status_line("Error: Command Syntax is : SW ADDRESS beginaddress endaddress modifier");
    write_status_line("       Where the modifier is R or W or RW.");
    return;
  }
  const std::optional<std::uint32_t> start = argument_of_word(3);
  const std::optional<std::uint32_t> end = argument_of_word(4);
  if (!start || !end) return engine::show_interpreter_message(kImproperParameter);
  const std::optional<std::uint8_t> type = access_type_of(upper_word(5));
  if (!type) return write_status_line("Error in parameters. Third command parameter must be R, W, or RW.");
  if (!add_watchpoint(*start, *end, *type)) write_status_line("Error - not able to set watchpoint.");
}

}  // namespace

// Works as a toggle: an address that has a breakpoint loses it, another one gets one. Without a
// usable address the breakpoints are listed, after a message if the user did type something behind
// the command.
void br_command() {
  if (argument_error()) {
    if (word_count() > 1) engine::show_message(kImproperParameterValue);
    return list_breakpoints();
  }
  // Copied now because argument_of_word(3) below replaces the stored argument.
  const std::uint32_t address = argument_value();
  if (is_odd(address)) return engine::show_interpreter_message(kBreakpointOnOddAddress);
  if (find_breakpoint(address)) {
    remove_breakpoint(address);
    return engine::request_refresh();
  }
  // An address holds either a breakpoint or a counter; counter_command makes the opposite test.
  if (find_counter(address)) return engine::show_interpreter_message(kBreakpointAtCounter);
  // A missing or unreadable count becomes 1. A count such as 0xFFFFFFFF turns into -1 here and is
  // refused by the range check in add_breakpoint.
  const std::optional<std::uint32_t> count = argument_of_word(3);
  if (add_breakpoint(address, count ? static_cast<std::int32_t>(*count) : 1)) engine::request_refresh();
}

void nobr_command() {
  // The word count, not the argument error, decides on clearing everything, so a mistyped address
  // cannot wipe the table.
  if (word_count() < 2) {
    clear_breakpoints();
    engine::request_refresh();
    return list_breakpoints();
  }
  if (!argument_error() && find_breakpoint(argument_value())) {
    remove_breakpoint(argument_value());
    return engine::request_refresh();
  }
  write_status_line("No such breakpoint at location \"" + upper_word(2) + "\".");
}

// Toggles like br_command, but any argument error, including a missing address, just lists the
// counters.
void counter_command() {
  if (argument_error()) return list_counters();
  const std::uint32_t address = argument_value();
  if (is_odd(address)) return engine::show_interpreter_message(kCounterOnOddAddress);
  if (find_breakpoint(address)) return engine::show_interpreter_message(kCounterAtBreakpoint);
  if (find_counter(address)) {
    remove_counter();
    return engine::request_refresh();
  }
  if (add_counter(address)) engine::request_refresh();
}

// The list follows in every case, so the user also sees the state after a refused watchpoint.
void setwatch_command() {
  add_watchpoint_from_words();
  list_watchpoints();
}

// A missing address counts as an argument error and removes nothing; clearing them all is left to
// nowatch_command.
void clearwatch_command() {
  if (argument_error())
    engine::show_interpreter_message(kImproperParameter);
  else
    remove_watchpoints_at(argument_value());
  list_watchpoints();
}

void nowatch_command() {
  clear_watchpoints();
  list_watchpoints();
}

}  // namespace kv::command
