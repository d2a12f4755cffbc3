// The installed map-symbol facade, by default the debug symbols. It is not unit state: the scoped
// installer puts the previous one back itself.
#include "kv/command/map_symbols.h"

#include "kv/command/debug_symbols.h"

#include "kv/kstring.h"

namespace kv::command {
namespace {

MapSymbols*& installed() {
  static MapSymbols* symbols = nullptr;
  return symbols;
}

}  // namespace

std::string MapSymbols::symbol_name_at_address(std::uint32_t address) { return hex_long(address).str(); }

MapSymbols& map_symbols() {
  static DebugSymbols database;
  MapSymbols* symbols = installed();
  return symbols ? *symbols : database;
}

MapSymbols* set_map_symbols(MapSymbols* symbols) {
  MapSymbols* previous = installed();
  installed() = symbols;
  return previous;
}

}  // namespace kv::command
