// What init_interface and the target connection need of the engine's other
// units: device descriptions and reset scripts, the breakpoint tables, the
// display refresh after a stop and the loaders' ask-for-file flag. Every
// method defaults to doing nothing, so the connection runs before those units
// exist; each unit overrides its part, and the library's assembly installs
// the result.
//
//   kv::engine::set_connection_services(&services);          // the assembly
//   kv::engine::ScopedConnectionServices use(recording);     // tests
#pragma once

#include <string_view>

namespace kv::engine {

class ConnectionServices {
 public:
  virtual ~ConnectionServices() = default;

  // init_interface: the device description of a name with "_" (its result is
  // not used), then the reset-script settings.
  virtual void load_device_description(std::string_view /*device_name*/) {}
  virtual void load_reset_script_settings() {}

  // Reset scripts while the communication is recovered: whether one runs,
  // and the user's answer that it broke the connection.
  virtual bool reset_scripts_running() { return false; }
  virtual void disable_main_reset_script() {}
  virtual void abort_macro_files() {}

  // Breakpoint tables: every core's count to 0 and hardware breakpoints not
  // allowed (engine reset), and hardware breakpoints allowed again (after a connect).
  virtual void reset_breakpoint_tables() {}
  virtual void allow_hardware_breakpoints() {}

  // The registers and display after the target stopped in debug mode.
  virtual void refresh_after_stop() {}

  // The S-record loaders ask for a file again.
  virtual void set_loaders_ask_for_file(bool /*ask*/) {}
};

ConnectionServices& connection_services();
// nullptr: back to the services that do nothing. Returns the previous one.
ConnectionServices* set_connection_services(ConnectionServices* services);

class ScopedConnectionServices {
 public:
  explicit ScopedConnectionServices(ConnectionServices& services)
      : previous_(set_connection_services(&services)) {}
  ~ScopedConnectionServices() { set_connection_services(previous_); }
  ScopedConnectionServices(const ScopedConnectionServices&) = delete;
  ScopedConnectionServices& operator=(const ScopedConnectionServices&) = delete;

 private:
  ConnectionServices* previous_;
};

}  // namespace kv::engine
