// The connection through the real session library and debug library to the
// emulated Cortex-M4, from a copy of the program folder with its support tree.
#include "kv/gdbserver/target_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "capture_console.h"
#include "emulated_m4_probe.h"
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/gdbserver/support_files.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"
#include "server_process.h"

namespace kv::gdbserver {
namespace {

constexpr std::uint64_t kStartUpInstructions = 20000;

// Each test works on its own copy of the program folder, so it can remove support files without
// touching the shipped tree. A test plugs the probe in if it wants one, calls prepare() and then
// starts the session.
class TargetConnection : public ::testing::Test {
 protected:
  TargetConnection() {
    // The debug library goes under this name into the folder where the copied program keeps its
    // support files; it has to be there before a connection is opened.
    std::filesystem::copy_file(KV_DEBUGCORE, support + "eclipse_kvm4.so");
    // Lets the emulated core get through its start-up, so the server meets a program already under
    // way.
    probe.core().run_for(kStartUpInstructions);
    record_program_path(program);
    scan_program_device_list(folder);
  }
  ~TargetConnection() override {
    // The interface is closed through the library, so this has to come before the unbinding. It
    // also runs after a test that has closed its connection itself.
    session_api().close_interface();
    unbind_session_library();
  }

  // An empty result from parse_command_line counts as success here, hence the negation. The
  // library is bound only once the device option has been accepted.
  bool prepare(const std::string& device) {
    return !parse_command_line({"-device=" + device}) &&
           bind_session_library(folder + "dbgplug/sessionlib_arm.so");
  }
  bool printed(const std::string& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  // The members below build on each other in declaration order: the copy needs dir, support needs
  // folder and usb needs support. Moving one up would make it read a string that is not yet
  // constructed.
  std::string program = testing::copy_program_folder(KV_GDBSERVER, dir.file("server"));
  std::string folder = dir.file("server/");
  std::string support = folder + "dbgplug/Kelvane/";
  kvemu::LibusbStandin usb{support};
  kv::testing::EmulatedM4Probe probe;
  testing::CaptureConsole console;
};

// The device is given in lower case, yet the description path comes back as Kvtest/K4/M4_test.DDF,
// in the spelling of the folder tree.
TEST_F(TargetConnection, ConnectsAndReadsTheDevicesTargetDescriptionAndMemoryMap) {
  probe.plug(usb.registry());
  ASSERT_TRUE(prepare("kvtest_k4_m4_test"));
  ASSERT_TRUE(start_target_session(folder));
  const TargetSettings& t = target_settings();
  EXPECT_TRUE(t.connected);
  EXPECT_TRUE(printed("API version is 101"));
  EXPECT_EQ(device_description_path(), support + "supportFiles_ARM/Kvtest/K4/M4_test.DDF");
  // One text because the device has one core. The per-core settings below are indexed from 0, so
  // this core is entry 0.
  ASSERT_EQ(target_description_texts().size(), 1u);
  EXPECT_EQ(target_description_texts()[0],
            kv::testing::read_file(support + "supportFiles_ARM/Kvtest_K4_M4_fpu.xml"));
  EXPECT_TRUE(t.core_has_fpu[0]);
  EXPECT_EQ(t.memory_map_files[0], support + "supportFiles_ARM/Kvtest/K4/M4_test_memory.xml");
  EXPECT_EQ(t.core_types[0], "cortex_m4");

  close_target_connection();
  EXPECT_FALSE(t.connected);
  EXPECT_EQ(console.lines.back(), "Target Disconnected.");
}

// The same preparation as in the connecting test except for the plugged probe. The binding still
// succeeds, so the failure comes from the connection and not from a library that did not load.
TEST_F(TargetConnection, WithoutAProbeTheConnectionFailsAndSaysSo) {
  ASSERT_TRUE(prepare("kvtest_k4_m4_test"));
  EXPECT_FALSE(start_target_session(folder));
  EXPECT_FALSE(target_settings().connected);
  EXPECT_TRUE(
      printed("Kelvane GDB Launch Failure : The GDB Server was not able to establish a connection to the "
              "target processor. Please check your connections and power. Verify that the launch settings "
              "in the Debug Configuration are accurate."));
}

// The probe answers here, so the connection is made first and has to be given up when the file
// turns out to be missing; the last line printed shows that it was.
TEST_F(TargetConnection, AMissingTargetDescriptionDisconnectsAgain) {
  probe.plug(usb.registry());
  std::filesystem::remove(support + "supportFiles_ARM/Kvtest_K4_M4_fpu.xml");
  ASSERT_TRUE(prepare("kvtest_k4_m4_test"));
  EXPECT_FALSE(start_target_session(folder));
  EXPECT_FALSE(target_settings().connected);
  EXPECT_TRUE(printed("KV-ERROR: Target XML File for Kvtest_K4_M4_test not found"));
  EXPECT_EQ(console.lines.back(), "Target Disconnected.");
}

// Without prepare() there is neither a device name nor a bound library. The absent API version
// line shows that the call returned before it asked the library.
TEST_F(TargetConnection, NoDeviceIsALaunchFailureBeforeTheLibraryIsAsked) {
  EXPECT_FALSE(open_target_connection());
  EXPECT_TRUE(printed(
      "Kelvane GDB Launch Failure : No Device Selected. The appropriate device name must be specified "
      "on the commandline of GDB Server or in the launch Debug Configuration if run from Eclipse."));
  EXPECT_FALSE(printed("API version is 101"));
}

}  // namespace
}  // namespace kv::gdbserver
