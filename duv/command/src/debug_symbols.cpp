// The debug-symbol table: user symbols in front of the current core's debug
// information. User symbols are kept newest first, so the one added last
// names an address that several share.
#include "kv/command/debug_symbols.h"

#include <deque>
#include <filesystem>

#include "kv/command/breakpoints.h"
#include "kv/command/symbol_expression.h"
#include "kv/command/ui_commands.h"
#include "kv/command/watch_expression.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/elf/dwarf_location.h"
#include "kv/engine/messages.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/load_front_end.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

// Serves both as the length a long name is cut to for a second look-up and as the width of the
// name column in the listing.
constexpr std::size_t kShortNameLength = 16;
constexpr std::uint32_t kNoSymbolsMessage = 34;
constexpr char kLongNameMark = '\x04';

struct UserSymbol {
  std::string name;
  std::uint32_t value = 0;
};

// The mapinfo record is a side result: look-ups by name, address or line overwrite it, and
// current_mapinfo() shows whatever the latest one left. The found flag belongs to look-ups by name
// only.
struct DebugSymbolState {
  MapInfo mapinfo;
  bool found = false;
  bool selected = false;
  std::deque<UserSymbol> user_symbols;
};

DebugSymbolState& state() {
  static UnitState<DebugSymbolState> s;
  return *s;
}

// Keeps the low digits of the eight-digit form. With an address width of six, 00001234 becomes
// 001234.
std::string address_hex(std::uint32_t address) {
  const std::string hex = hex_long(address).str();
  const auto digits = static_cast<std::size_t>(address_digit_count());
  return digits < hex.size() ? hex.substr(hex.size() - digits) : hex;
}

// The first match is the newest symbol, since additions go to the front. Blanks around either name
// are ignored, but case matters.
const UserSymbol* user_symbol_named(std::string_view name) {
  const std::string wanted = trim_string(name);
  for (const UserSymbol& symbol : state().user_symbols)
    if (trim_string(symbol.name) == wanted) return &symbol;
  return nullptr;
}

// On a hit the whole record is reset first, so no scope or type from an earlier debug symbol
// lingers beside a user symbol. On a miss neither the record nor the value is touched.
bool hit_user_symbol(std::string_view name, std::uint32_t& value) {
  const UserSymbol* symbol = user_symbol_named(name);
  if (symbol == nullptr) return false;
  MapInfo& info = state().mapinfo;
  info = MapInfo{};
  info.address = static_cast<std::int32_t>(symbol->value);
  info.name = symbol->name;
  value = symbol->value;
  return true;
}

// Optimised code keeps some variables only as a value or in pieces: say so
// rather than leave the user with "not found".
void report_placeless_variable(std::string_view name) {
  const elf::ExpressionFailure failure = elf::last_location_failure();
  if (failure != elf::ExpressionFailure::value_not_in_memory &&
      failure != elf::ExpressionFailure::split_into_pieces)
    return;
  write_status_line(std::string(name) + " is not available at PC $" +
                    std::string(hex_long(dbinfo::read_debug_pc()).view()) + ": " +
                    elf::describe_expression_failure(failure) + ".");
}

// ELF/DWARF names are read as watch expressions, so "(*p).x" works as well.
std::optional<SymbolValue> debug_symbol_value(std::string_view name) {
  if (dbinfo::get_debug_file_format() == dbinfo::debug_file_format::ELFDWARF) {
    // Cleared first, so that a failure reported below belongs to this name and not to an earlier
    // look-up.
    elf::clear_last_location_failure();
    auto watch = evaluate_watch_expression(name, dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
    if (!watch) {
      report_placeless_variable(name);
      return std::nullopt;
    }
    return watch->value;
  }
  return evaluate_symbol_value(name, dbinfo::read_debug_pc(), dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
}

// Resets the shared record before anything can fail, so a miss leaves it blank. The value is
// written only on success.
bool evaluate_debug_symbol(std::string_view name, std::uint32_t& value) {
  DebugSymbolState& s = state();
  s.mapinfo = MapInfo{};
  s.found = false;
  if (!dbinfo::get_debug_info_loaded()) return false;
  dbinfo::set_symbol_out_of_scope(false);
  const auto result = debug_symbol_value(name);
  // A result without a symbol record counts as a miss, because the name, scope and attribute below
  // are read from that record.
  if (!result || result->symbol == nullptr) return false;
  const dbinfo::debug_symbol_record& symbol = *result->symbol;
  value = result->location;
  MapInfo& info = s.mapinfo;
  info.name = symbol.name;
  info.address = static_cast<std::int32_t>(value);
  info.scope_start = static_cast<std::int32_t>(symbol.scope_start);
  info.scope_end = static_cast<std::int32_t>(symbol.scope_end);
  info.type_code = static_cast<std::uint16_t>(result->type_code);
  info.storage_kind = result->location_kind;
  info.symbol_kind = symbol.major_attribute;
  info.display_kind = result->display;
  info.type_record = result->type_record;
  info.symbol_record = result->symbol;
  return true;
}

// User symbols come first and hide a debug symbol of the same name; the debug information is
// consulted only when no user symbol matches.
bool lookup_once(std::string_view name, std::uint32_t& value) {
  return hit_user_symbol(name, value) || evaluate_debug_symbol(name, value);
}

}  // namespace

const MapInfo& current_mapinfo() { return state().mapinfo; }
bool symbol_found() { return state().found; }
bool debug_symbols_selected() { return state().selected; }
void set_debug_symbols_selected(bool selected) { state().selected = selected; }

// A miss returns -1, but a symbol whose value is FFFFFFFF returns -1 as well. Callers must ask
// symbol_found() to tell the two apart, and do so before the next look-up by name.
std::int32_t lookup_debug_symbol_value(std::string_view name) {
  std::uint32_t value = 0;
  bool hit = lookup_once(name, value);
  // A name of 20 characters that was not found is tried again with its first 16. Formats with
  // DWARF conventions are excluded, so there a long name must match as given.
  if (!hit && name.size() > kShortNameLength &&
      !dbinfo::has_dwarf_conventions(dbinfo::get_debug_file_format()))
    hit = lookup_once(name.substr(0, kShortNameLength), value);
  state().found = hit;
  return hit ? static_cast<std::int32_t>(value) : -1;
}

// Tries user symbols, then the address records, and falls back to the address in hexadecimal. The
// fallback leaves the shared record as it was, so a caller cannot take that record as proof that a
// name was found.
std::string lookup_debug_symbol_name(std::uint32_t address) {
  MapInfo& info = state().mapinfo;
  for (const UserSymbol& symbol : state().user_symbols) {
    // A symbol with a blank name is skipped, so an older one at the same address can still supply
    // the name.
    if (symbol.value != address || trim_string(symbol.name).empty()) continue;
    info = MapInfo{};
    info.address = static_cast<std::int32_t>(address);
    info.name = symbol.name;
    return trim_string(symbol.name);
  }
  const dbinfo::debug_address_record* record = dbinfo::find_address_record(address);
  if (record == nullptr || record->symbol == nullptr) return address_hex(address);
  info = MapInfo{};
  info.name = record->symbol->name;
  info.address = static_cast<std::int32_t>(record->address);
  info.scope_start = static_cast<std::int32_t>(record->symbol->scope_start);
  info.scope_end = static_cast<std::int32_t>(record->symbol->scope_end);
  return record->symbol->name;
}

// The stored path is tried first, then the load folder, and last the source paths by file name
// alone. For "src/main.c" and load folder "/work" the order is src/main.c, /work/src/main.c,
// /work/main.c, then a search for main.c. An empty result is treated by find_debug_source_line as
// not found.
std::string locate_source_file(std::string_view stored_name) {
  namespace fs = std::filesystem;
  const fs::path stored{std::string(stored_name)};
  const std::string folder = trim_string(load::get_load_folder().str());
  std::vector<fs::path> candidates{stored};
  if (!folder.empty()) {
    if (stored.is_relative()) candidates.push_back(fs::path(folder) / stored);
    candidates.push_back(fs::path(folder) / stored.filename());
  }
  for (const fs::path& candidate : candidates)
    if (valid_file_exists(candidate.string())) return candidate.string();
  ShortStr255 found;
  find_in_source_paths(found, stored.filename().string());
  return trim_string(found.str());
}

std::optional<SourceLine> find_debug_source_line(std::uint32_t address) {
  if (!dbinfo::get_debug_info_loaded()) return std::nullopt;
  const dbinfo::debug_line_record* record = dbinfo::find_line_at_address(address);
  if (record == nullptr) return std::nullopt;
  MapInfo& info = state().mapinfo;
  // Only address, file and line are replaced here; the other fields keep what the last look-up
  // left. This happens even when the source file cannot be located and the function returns
  // nothing.
  info.address = static_cast<std::int32_t>(record->address);
  info.file_number = record->file_number;
  info.line = static_cast<std::uint16_t>(record->line_number);
  if (locate_source_file(load::get_source_file_name(record->file_number).str()).empty()) return std::nullopt;
  return SourceLine{info.file_number, info.line};
}

// Adding a name again does not replace the older entry, it only hides it from look-ups by name.
// The listing still shows both.
void add_user_symbol(std::string_view name, std::uint32_t value) {
  state().user_symbols.push_front(UserSymbol{std::string(name), value});
}

std::optional<std::uint32_t> find_user_symbol(std::string_view name) {
  const UserSymbol* symbol = user_symbol_named(name);
  if (symbol == nullptr) return std::nullopt;
  return symbol->value;
}

// Prints two symbols to a line: the first entry waits in the line buffer until the second
// completes it. With three symbols the third is left over and written after the loop, as is a
// waiting entry when a key stops the listing.
void list_user_symbols() {
  if (state().user_symbols.empty()) {
    engine::show_message(kNoSymbolsMessage);
    return;
  }
  std::string line;
  for (const UserSymbol& symbol : state().user_symbols) {
    if (key_pressed()) break;
    const std::string name = trim_string(symbol.name);
    if (name.empty()) continue;
    std::string entry = pad_right(name.substr(0, kShortNameLength), kShortNameLength).str();
    // The mark takes the place of a blank, so a cut name is recognisable and the value column
    // stays aligned.
    entry += name.size() > kShortNameLength ? kLongNameMark : ' ';
    entry += " $" + address_hex(symbol.value);
    if (line.empty()) {
      line = entry + ' ';
    } else {
      write_status_line(line + entry);
      line.clear();
    }
  }
  if (!line.empty()) write_status_line(line);
}

void clear_user_symbols() {
  if (state().user_symbols.empty()) engine::show_message(kNoSymbolsMessage);
  state().user_symbols.clear();
}

void refresh_breakpoint_lines() {
  for (std::uint32_t position = 1; position <= breakpoint_count(); ++position) {
    breakpoint_rec& entry = breakpoint_at(position);
    const auto line = find_debug_source_line(entry.address);
    entry.source_file = line ? line->file : 0;
    entry.source_line = line ? line->line : 0;
  }
}

// The order matters. With the loaded flag dropped first, the breakpoint refresh finds no line for
// any address and resets each entry to 0, instead of searching records that have just been
// cleared.
void clear_loaded_symbols() {
  dbinfo::set_debug_info_loaded(false);
  load::clear_debug_information();
  dbinfo::clear_object_records();
  refresh_breakpoint_lines();
  load::clear_source_file_names();
}

void SymbolLoadServices::unload_symbols() {
  // The map-symbol table holds nothing, so unloading it only forgets the load.
  if (debug_symbols_selected())
    clear_loaded_symbols();
  else
    dbinfo::set_debug_info_loaded(false);
}

void SymbolLoadServices::select_debug_symbols(bool debug_information) {
  set_debug_symbols_selected(debug_information);
}

void SymbolLoadServices::load_map_command(std::string_view name) { command::load_map_command(name); }

bool SymbolLoadServices::current_core_has_breakpoints() { return breakpoint_count() > 0; }

load::LoadServices& symbol_load_services() {
  static SymbolLoadServices services;
  return services;
}

// Relies on the found flag and not on the returned number, so a symbol at FFFFFFFF is still
// reported as found.
std::optional<std::uint32_t> DebugSymbols::lookup_symbol_address(std::string_view name) {
  const std::int32_t value = lookup_debug_symbol_value(name);
  if (!symbol_found()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string DebugSymbols::symbol_name_at_address(std::uint32_t address) {
  return lookup_debug_symbol_name(address);
}

// Answers only while debug symbols are the selected table, a check that find_debug_source_line
// itself does not make.
std::optional<SourceLine> DebugSymbols::source_line_at_address(std::uint32_t address) {
  if (!debug_symbols_selected()) return std::nullopt;
  return find_debug_source_line(address);
}

}  // namespace kv::command
