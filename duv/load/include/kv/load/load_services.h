// What the load commands need of the rest of the debug engine: the symbol
// tables, the map-file command, the memory cache, the display refresh, the
// breakpoints and the two message tables. The defaults use what the engine
// has (its message tables, its refresh request, the cache's lines-valid
// flag, the refresh after a stop of its connection services) and do nothing
// for the symbol tables and the map-file command, and see no breakpoints,
// until those units override them; tests install a recording one.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::load {

class LoadServices {
 public:
  virtual ~LoadServices() = default;
  virtual void unload_symbols() {}
  // TRUE: symbol and line look-ups use the debug information; FALSE: the
  // map-symbol tables.
  virtual void select_debug_symbols(bool /*debug_information*/) {}
  // The map-file load of the map commands.
  virtual void load_map_command(std::string_view /*name*/) {}
  virtual void invalidate_memory_cache();
  virtual void request_refresh();
  virtual void refresh_after_stop();
  virtual bool current_core_has_breakpoints() { return false; }
  // Debugger message n and interpreter message n.
  virtual void show_message(std::uint32_t number);
  virtual void show_interpreter_message(std::uint16_t number);
};

// The installed services, the defaults unless some were installed. They are
// not unit state: reset_all_units() leaves them to their ScopedLoadServices,
// which puts the previous ones back.
LoadServices& load_services();
// nullptr: back to the defaults. Returns the previous ones (nullptr for the defaults).
LoadServices* set_load_services(LoadServices* services);

class ScopedLoadServices {
 public:
  explicit ScopedLoadServices(LoadServices& services) : previous_(set_load_services(&services)) {}
  ~ScopedLoadServices() { set_load_services(previous_); }
  ScopedLoadServices(const ScopedLoadServices&) = delete;
  ScopedLoadServices& operator=(const ScopedLoadServices&) = delete;

 private:
  LoadServices* previous_;
};

// The message numbers the load commands show.
inline constexpr std::uint32_t kMessageBreakpointsBeforeLoad = 42;
inline constexpr std::uint16_t kInterpreterMessageAborted = 12;
inline constexpr std::uint16_t kInterpreterMessageBadHex = 52;

}  // namespace kv::load
