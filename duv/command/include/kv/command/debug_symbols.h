// The symbolic answers about the loaded program: the value of a name, the
// name of an address, the source line that starts at an address. They come
// from the user symbols (SYMBOL) and the current core's debug information.
// The map-symbol table of map files stays empty in this system, so the
// facade's name look-ups always end here; source lines are answered only
// while the debug symbols are selected (the debug-load commands select them).
//
// This facade is what map_symbols() answers with unless another is installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/command/map_symbols.h"
#include "kv/dbinfo/debug_records.h"
#include "kv/load/load_services.h"

namespace kv::command {

// The last hit of a look-up (or its cleared state after a miss).
struct MapInfo {
  std::int32_t address = 0;
  std::uint32_t file_number = 0;
  std::uint16_t line = 0;
  std::int32_t scope_start = 0;
  std::int32_t scope_end = -1;
  std::uint16_t type_code = 0;
  std::uint8_t storage_kind = 0;
  std::uint8_t symbol_kind = 0;
  dbinfo::Symbol_display_object_type display_kind = dbinfo::Symbol_display_object_type::SDVariable;
  dbinfo::debug_type_record* type_record = nullptr;
  dbinfo::debug_symbol_record* symbol_record = nullptr;
  std::string name;
};

const MapInfo& current_mapinfo();
bool symbol_found();

bool debug_symbols_selected();
void set_debug_symbols_selected(bool selected);

// Name to value: user symbols first, then the debug information; names of
// formats without type records are tried again cut to 16 characters. -1 and
// symbol_found() FALSE on a miss.
std::int32_t lookup_debug_symbol_value(std::string_view name);
// Address to name: the user symbol added last with that value, then the
// symbol of the address index, else the address as hex (address digits).
std::string lookup_debug_symbol_name(std::uint32_t address);
// The line record at exactly this address whose source file can be found.
std::optional<SourceLine> find_debug_source_line(std::uint32_t address);
// Where a line's source file is on this machine: the name as the compiler
// wrote it, then under the load folder, then the bare name in the load folder
// and the source paths. Empty when it is nowhere.
std::string locate_source_file(std::string_view stored_name);

// The SYMBOL command checks duplicates and hex-looking names before adding.
void add_user_symbol(std::string_view name, std::uint32_t value);
// The value of a user symbol of this name, if any.
std::optional<std::uint32_t> find_user_symbol(std::string_view name);
void list_user_symbols();
void clear_user_symbols();

// Forgets the core's loaded debug information and object data, then the
// breakpoints' source lines and the source-file names.
void clear_loaded_symbols();
// Refreshes each breakpoint's source line of the current core.
void refresh_breakpoint_lines();

// The load commands' view of the symbol tables: unloading the selected table
// and choosing the debug symbols.
class SymbolLoadServices final : public load::LoadServices {
 public:
  void unload_symbols() override;
  void select_debug_symbols(bool debug_information) override;
  void load_map_command(std::string_view name) override;
  bool current_core_has_breakpoints() override;
};

load::LoadServices& symbol_load_services();

class DebugSymbols final : public MapSymbols {
 public:
  std::optional<std::uint32_t> lookup_symbol_address(std::string_view name) override;
  std::string symbol_name_at_address(std::uint32_t address) override;
  std::optional<SourceLine> source_line_at_address(std::uint32_t address) override;
};

}  // namespace kv::command
