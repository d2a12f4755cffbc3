// Where the command language looks a name up as a symbol, and an address up
// as a symbol name or source line: the map-symbol tables, the user symbols
// and the debug information. By default the debug symbols answer
// (kv/command/debug_symbols.h); tests install their own.
//
//   class Symbols final : public kv::command::MapSymbols { ... };
//   kv::command::ScopedMapSymbols use(symbols);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::command {

struct SourceLine {
  std::uint32_t file = 0;
  std::uint16_t line = 0;
};

class MapSymbols {
 public:
  virtual ~MapSymbols() = default;
  // The address or value of the symbol named exactly `name`; a miss may set
  // the current core's out-of-scope flag.
  virtual std::optional<std::uint32_t> lookup_symbol_address(std::string_view) { return std::nullopt; }
  // The symbol at `address`, or the address as 8 hex digits.
  virtual std::string symbol_name_at_address(std::uint32_t address);
  // The source line that begins at `address`.
  virtual std::optional<SourceLine> source_line_at_address(std::uint32_t) { return std::nullopt; }
};

MapSymbols& map_symbols();
// nullptr: back to the debug symbols. Returns the previous one.
MapSymbols* set_map_symbols(MapSymbols* symbols);

class ScopedMapSymbols {
 public:
  explicit ScopedMapSymbols(MapSymbols& symbols) : previous_(set_map_symbols(&symbols)) {}
  ~ScopedMapSymbols() { set_map_symbols(previous_); }
  ScopedMapSymbols(const ScopedMapSymbols&) = delete;
  ScopedMapSymbols& operator=(const ScopedMapSymbols&) = delete;

 private:
  MapSymbols* previous_;
};

}  // namespace kv::command
