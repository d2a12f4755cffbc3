// Every hook through which a lower layer of the debug library reaches a
// higher one, and every core family, is in place after the assembly, each
// seen doing its job. (The connect tests through the whole stack are in
// tests/arm: with the Cortex-M family and the preset upload left out they
// fail.)
#include "kv/assembly/debug_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common_hook_table.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/serial/serial_library.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/constdat.h"

namespace {

using assemblytest::Hook;

TEST(DebugLibraryAssembly, InstallsEveryHookThatReachesUpALayer) {
  std::vector<Hook> hooks = assemblytest::common_hooks();
  hooks.push_back(
      {"the first probe contact runs the update check (which starts by clearing the last one's result)",
       [] {
         const auto& check = kv::probe::probe_layer_hooks().check_firmware_update;
         if (!check) return false;
         kv::probe::set_probe_update_performed(true);
         return !check("9.12") && !kv::probe::probe_update_performed();
       }});
  assemblytest::expect_installed_by(hooks, kv::assembly::assemble_debug_library);
}

// The library's unload ends its units: what the session chose reaches the
// host's store, written as the load reads it.
TEST(DebugLibraryAssembly, FinishSavesTheConnectionSettingsThroughTheHost) {
  kv::testing::SharedSandbox sandbox;
  sandbox.host.install();
  kv::assembly::assemble_debug_library();
  EXPECT_EQ(kv::transport::connection_device_names(),
            std::vector<std::string>{std::string(kv::transport::kAutodetectDeviceName)});
  kv::transport::ConnectionSettings& settings = kv::transport::connection_settings();
  settings.port_number = 45;
  settings.interface_selection = 3;
  settings.debug_mode = kv::transport::kDebugModeJtag;
  settings.reset_delay = 77;
  EXPECT_TRUE(sandbox.host.write_calls().empty()) << "nothing is saved before the end";

  kv::assembly::finish_debug_library();
  EXPECT_EQ(sandbox.host.setting("STARTUP", "PORT"), "45");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "interface_selection"), "3");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "USE_SWD"), "0");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "RESET_DELAY"), "77");
  EXPECT_EQ(sandbox.host.setting("STARTUP", "SHOWDIALOG"), "1");
  EXPECT_TRUE(kv::transport::connection_device_names().empty()) << "the unit's lists go at its end";
  EXPECT_FALSE(kv::serial::load_serial_library())
      << "nothing loads the serial-port library during the unload";

  kv::transport::connection_settings() = {};
  kv::transport::load_connection_settings();
  EXPECT_EQ(kv::transport::connection_settings().reset_delay, 77) << "what was saved loads again";
  EXPECT_EQ(kv::transport::connection_settings().debug_mode, kv::transport::kDebugModeJtag);
}

}  // namespace
