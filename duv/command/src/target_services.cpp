/*
 * Connects the engine, ARM, probe and load layers to the command layer's routines, so that those
 * layers can call back through interfaces and hooks. install_target_services() registers
 * everything and has to run before a callback is needed. The adapter class holds no data and
 * passes each call on to a free function.
 */
#include "kv/command/target_services.h"

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/ddf_parser.h"
#include "kv/command/breakpoints.h"
#include "kv/command/debug_symbols.h"
#include "kv/command/probe_feature_target.h"
#include "kv/command/register_commands.h"
#include "kv/command/reset_scripts.h"
#include "kv/command/support_files.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/load/load_services.h"
#include "kv/load/object_download.h"

namespace kv::command {
namespace {

constexpr const char* kDescriptionFolder = "supportFiles_ARM";

class TargetServices final : public engine::ConnectionServices {
 public:
  void load_device_description(std::string_view device_name) override {
    // No separator is put between the support folder and the subfolder name, so the path relies on
    // the folder text ending in one.
    load_support_file(device_name, get_support_folder().str() + kDescriptionFolder + "/",
                      load_device_description_file);
  }
  // The command:: prefix is needed here and below: the bare name would find this method itself and
  // recurse without end.
  void load_reset_script_settings() override { command::load_reset_script_settings(); }
  bool reset_scripts_running() override { return command::reset_scripts_running(); }
  void disable_main_reset_script() override { command::disable_main_reset_script(); }
  void reset_breakpoint_tables() override { command::reset_breakpoint_tables(); }
  void allow_hardware_breakpoints() override { command::allow_hardware_breakpoints(); }
  void refresh_after_stop() override { command::refresh_after_stop(); }
  void set_loaders_ask_for_file(bool ask) override { load::set_ask_for_file(ask); }
};

}  // namespace

void load_device_description_file(const std::string& path) {
  // The parse has to come first, since the next call gets no path and follows on from what was
  // read. If the parse throws, that call is skipped.
  arm::parse_device_description(path);
  take_device_reset_script();
}

engine::ConnectionServices& target_services() {
  // Built on the first call and kept until the program ends, so the pointer registered below stays
  // valid.
  static TargetServices services;
  return services;
}

void install_target_services() {
  engine::set_connection_services(&target_services());
  arm::DispatchEngineHooks hooks;
  hooks.run_reset_scripts = [] { run_reset_scripts(); };
  hooks.abort_requested = [] { return key_pressed(); };
  arm::set_dispatch_engine_hooks(std::move(hooks));
  probe::set_special_feature_target(&probe_feature_target());
  load::set_load_services(&symbol_load_services());
}

}  // namespace kv::command
