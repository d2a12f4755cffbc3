// Connection services that record what the connection asked of them, with
// what the session looked like at that moment.
#pragma once

#include <string>
#include <vector>

#include "kv/engine/connection_services.h"

namespace enginetest {

class RecordingServices final : public kv::engine::ConnectionServices {
 public:
  struct Call {
    std::string what;
    // The newest target state, and whether a command or start-up step ran.
    std::uint32_t newest_state = 0;
    bool command_running = false;
  };

  void load_device_description(std::string_view device_name) override;
  void load_reset_script_settings() override { note("load_reset_script_settings"); }
  bool reset_scripts_running() override { return scripts_running; }
  void disable_main_reset_script() override { note("disable_main_reset_script"); }
  void abort_macro_files() override { note("abort_macro_files"); }
  void reset_breakpoint_tables() override { note("reset_breakpoint_tables"); }
  void allow_hardware_breakpoints() override { note("allow_hardware_breakpoints"); }
  void refresh_after_stop() override { note("refresh_after_stop"); }
  void set_loaders_ask_for_file(bool ask) override {
    note(ask ? "loaders ask for a file" : "loaders do not ask");
  }

  std::vector<std::string> names() const;

  bool scripts_running = false;
  std::vector<Call> calls;

 private:
  void note(std::string what);
};

}  // namespace enginetest
