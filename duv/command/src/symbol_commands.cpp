// The symbol commands of the UI table: SYMBOL, WHEREIS, INFO, _FINDVAR,
// HLOADMAP and the map-file load of the map commands.
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/debug_symbols.h"
#include "kv/command/map_listing.h"
#include "kv/command/ui_commands.h"
#include "kv/dbinfo/per_core.h"
#include "kv/disasm/disassembler.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/load_front_end.h"
#include "kv/load/object_download.h"
#include "memory_display.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageInvalidValue = 1;
constexpr std::uint32_t kMessageTooManyParameters = 3;
constexpr std::uint32_t kMessageNoDebugInformation = 7;
constexpr std::uint32_t kMessageHexLookingName = 33;
constexpr std::uint32_t kMessageWhileRunning = 35;
constexpr std::uint32_t kMessageBreakpointsBeforeLoad = 42;

// The name as typed when a symbol has it, else its upper-case form.
std::string name_to_define(std::string_view typed, std::int32_t& value, bool& found) {
  std::string name = trim_string(typed);
  value = lookup_debug_symbol_value(name);
  // symbol_found reports on the lookup just made, so it has to be read before the next one.
  found = symbol_found();
  if (found) return name;
  // Typing "foo" finds an existing "FOO" here; if neither exists, the new symbol is defined as
  // "FOO".
  name = upper_case(name);
  value = lookup_debug_symbol_value(name);
  found = symbol_found();
  return name;
}

bool reads_as_hex_number(const std::string& name) {
  std::int32_t ignored = 0;
  // The "$" makes the whole name read as hexadecimal, so "BEEF" counts as a number and "LOOP" does
  // not.
  return str_to_longint("$" + name, ignored);
}

// The text after the command's first blank, trimmed; empty without one.
std::string text_after_keyword(std::string_view text) {
  const std::string trimmed = trim_string(text);
  // Only the first blank separates, so a file name may hold blanks itself: "HLOADMAP my file.elf"
  // gives "my file.elf".
  const std::size_t blank = trimmed.find(' ');
  return blank == std::string::npos ? std::string() : trim_string(trimmed.substr(blank + 1));
}

}  // namespace

void symbol_command() {
  // The value is the third word. Its error is looked at only after the word count, so a bare
  // SYMBOL lists the symbols instead of complaining about a missing value.
  evaluate_argument(3);
  if (word_count() < 2) return list_user_symbols();
  if (argument_error()) return engine::show_message(kMessageInvalidValue);
  const std::uint32_t value = argument_value();
  std::int32_t existing = 0;
  bool found = false;
  const std::string name = name_to_define(word(2), existing, found);
  // Defining a known symbol again with the value it already has passes this test; only a different
  // value is refused.
  if (found && static_cast<std::uint32_t>(existing) != value)
    return write_status_line("Cannot change value of pre-existing symbol.");
  // A name such as "BEEF" could not be told from a hexadecimal number in a later argument.
  if (reads_as_hex_number(name)) return engine::show_message(kMessageHexLookingName);
  add_user_symbol(name, limit_to_address(value));
  engine::request_refresh();
  engine::request_refresh();
}

void whereis_command() {
  // The argument is not evaluated here: this command relies on the result and error state left by
  // an evaluation made before the call.
  if (argument_error()) return engine::show_message(kMessageInvalidValue);
  if (word_count() > 2) return engine::show_message(kMessageTooManyParameters);
  const std::uint32_t address = argument_value();
  write_status_line(address_text(address) + " = " + lookup_debug_symbol_name(address));
}

void info_command() {
  if (engine::run_in_progress()) return engine::show_message(kMessageWhileRunning);
  if (!dbinfo::get_debug_info_loaded()) return engine::show_message(kMessageNoDebugInformation);
  // Only map symbols carry the source-line details, and this system loads none.
  if (!map_symbols_present()) write_status_line("No executable code generated for selected line.");
}

void findvar_command() {
  // The trace is on just for this evaluation and must be switched off again on both outcomes, or
  // later lookups would be traced too. The reply begins with TRUE or FALSE.
  dbinfo::set_symbol_lookup_trace(true);
  evaluate_argument(2);
  write_status_line(argument_error() ? "FALSE. Failure evaluating symbol." : "TRUE. Symbol has evaluated.");
  dbinfo::set_symbol_lookup_trace(false);
}

void hloadmap_command() {
  // The old symbols go before the load is tried, so a failed load leaves them cleared; the
  // remembered file name changes only on success.
  clear_loaded_symbols();
  set_debug_symbols_selected(true);
  const std::string name = word_count() > 1 ? text_after_keyword(command_text()) : std::string();
  if (load::load_file(name, load::load_type::Load_Debug)) load::set_last_loaded_file_name(name);
  engine::request_refresh();
  if (disasm::has_breakpoints()) engine::show_message(kMessageBreakpointsBeforeLoad);
}

bool load_map_command(std::string_view name) {
  // Tested first so that a missing file leaves the loaded symbols and the load folder as they
  // were.
  if (!valid_file_exists(name)) {
    write_status_line("Map file does not exist.");
    return false;
  }
  load_map_file(name);
  load::set_load_folder(just_pathname(name).view());
  engine::request_refresh();
  return true;
}

}  // namespace kv::command
