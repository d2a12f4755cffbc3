// The server's callback record handed to the real session library, from a
// copy of the program folder: the library and the debug library behind it
// ask for their settings and reach the emulated Cortex-M4 with the answers;
// the server's connection opened and closed on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "capture_console.h"
#include "emulated_m4_probe.h"
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/kernel_driver.h"
#include "kv/gdbserver/rsp_breakpoints.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/gdbserver/support_files.h"
#include "kv/gdbserver/target_connection.h"
#include "kv/gdbserver/target_descriptions.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/kstring.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"
#include "kvemu/libusb_standin.h"
#include "server_process.h"

namespace kv::gdbserver {
namespace {

constexpr std::uint64_t kStartUpInstructions = 20000;
// Feature codes for special_features. start() sends each with the address of a u32 holding its
// value, ahead of init_interface.
constexpr u32 kSetHostApiLevel = 0x400E4325;
constexpr u32 kSetNoDelay = 0x400E4336;
constexpr u32 kArmDuv = 10;

// Tests open the session in one of two ways: start() talks to the library directly, while
// prepare() only parses and binds, leaving the connection to the server's own code.
class SessionStart : public ::testing::Test {
 protected:
  // The core runs its start-up code before the probe is plugged in, so a session meets a program
  // already under way. The device list is scanned before any test parses -device=, because the
  // device's spelling is taken from that list.
  SessionStart() {
    probe.core().run_for(kStartUpInstructions);
    probe.plug(usb.registry());
    record_program_path(program);
    scan_program_device_list(folder);
  }
  // The interface is closed while its entry is still bound; after unbinding, the call would no
  // longer reach the library.
  ~SessionStart() override {
    session_api().close_interface();
    unbind_session_library();
  }

  // True only when every step worked. A value from parse_command_line means that the program
  // should end instead of going on, and init_interface reports success as 1.
  bool start(const std::vector<std::string>& arguments) {
    if (parse_command_line(arguments)) return false;
    if (!bind_session_library(folder + "dbgplug/sessionlib_arm.so")) return false;
    u32 level = 2;
    u32 no_delay = 1;
    session_api().special_features(kSetHostApiLevel, 1, &level);
    session_api().special_features(kSetNoDelay, 1, &no_delay);
    return session_api().init_interface(server_callback_record(), kArmDuv) == 1;
  }
  bool prepare(const std::string& device) {
    return !parse_command_line({"-device=" + device}) &&
           bind_session_library(folder + "dbgplug/sessionlib_arm.so");
  }
  // The whole line has to match, including any trailing space.
  bool printed(const std::string& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }
  // The value the session's debug file shows for the first request of "SECTION,KEY".
  static std::optional<std::string> logged_value(const std::string& log, const std::string& request) {
    // Finds the request, then the first "Value = " after it, and returns the rest of that line
    // without trailing blanks. A request that was never logged gives nullopt, which equals no
    // expected text and so fails the comparison.
    const std::size_t at = log.find("CALLBACK_READ_CONFIG_DATA(" + request + ")");
    if (at == std::string::npos) return std::nullopt;
    static constexpr std::string_view kValue = "Value = ";
    const std::size_t value = log.find(kValue, at);
    if (value == std::string::npos) return std::nullopt;
    // Without a line end this is npos; the length computed below is then far too large, and substr
    // cuts it at the end of the log.
    const std::size_t end = log.find_first_of("\r\n", value);
    return trim_trailing(log.substr(value + kValue.size(), end - value - kValue.size())).str();
  }
  // The library writes its debug file scrambled, so it has to be turned back into text before a
  // search can find anything.
  std::string session_log() const {
    return kv::unscramble_log(kv::testing::read_file(folder + "dbgplug/VESK-A8-1.OUT"));
  }

  // The order matters: program is copied into dir, support is built from folder, and usb takes
  // support, so each must come after what it uses.
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string program = testing::copy_program_folder(KV_GDBSERVER, dir.file("server"));
  std::string folder = dir.file("server/");
  std::string support = folder + "dbgplug/Kelvane/";
  kvemu::LibusbStandin usb{support};
  kv::testing::EmulatedM4Probe probe;
  testing::CaptureConsole console;
};

TEST_F(SessionStart, TheLibrariesSettingsComeFromTheServerTheArgumentsAndTheFile) {
  // The file and the arguments disagree on purpose, and each value differs from its rivals, so an
  // answer shows which source it came from.
  const std::string file = dir.write_file("server/bench.ini",
                                          "[KVDEBUG]\nDO_DEBUG_OUTPUT=0\nAUTO_SYNC=1\n"
                                          "[STARTUP]\nFREQ_SKERRIT=3\nFREQ_FX=5\n");
  // The device is typed in lower case here and comes back below in the list's spelling.
  ASSERT_TRUE(start({"-device=kvtest_k4_m4_test", "-speed=1000", "-configfile=" + file, "-DO_DEBUG_OUTPUT=1",
                     "-AUTO_SYNC=0", "-FREQ_FX=6"}));
  EXPECT_TRUE(std::find(console.lines.begin(), console.lines.end(), "Device is Kvtest_K4_M4_test ") !=
              console.lines.end());
  // The session's debug file exists at all because the argument won over the file.
  const std::string log = session_log();
  const struct {
    const char* request;
    const char* value;
  } answers[] = {
      {"KVDEBUG,CURRENTDEVICE", "Kvtest_K4_M4_test"},  // the server's device, as the list spells it
      {"STARTUP,FREQ_FX", "24"},                       // the server's -speed=1000 over argument and file
      {"STARTUP,FREQ_HALBERD", "9"},
      {"KVDEBUG,AUTO_SYNC", "0"},                     // the argument over the file
      {"STARTUP,FREQ_SKERRIT", "3"},                  // the file over the default
      {"KVDEBUG,ERASE_PROGRAM_WITHOUT_ASKING", "0"},  // nobody: the library's default
  };
  // An answer is read from the library's own log, so it shows what arrived there and not just what
  // the server returned.
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.request);
    EXPECT_EQ(logged_value(log, answer.request), answer.value);
  }
}

TEST_F(SessionStart, ConnectsAndReadsTheDevicesTargetDescriptionAndMemoryMap) {
  ASSERT_TRUE(prepare("kvtest_k4_m4_test"));
  // Leftovers of an earlier connection are planted in the second and the last record. With both
  // back at 5 afterwards, a reset that stops short of the end would show.
  core_debug_info(1).last_signal = 2;
  core_debug_info(kCoreDebugRecords - 1).last_signal = 11;
  breakpoint_write_failed() = true;
  ASSERT_TRUE(start_target_session(folder));
  EXPECT_EQ(core_debug_info(1).last_signal, 5) << "every core's run-control record starts afresh";
  EXPECT_EQ(core_debug_info(kCoreDebugRecords - 1).last_signal, 5);
  EXPECT_FALSE(breakpoint_write_failed()) << "a failed breakpoint of an earlier connection warns no more";
  // A reference to the live settings, so the check after closing sees the changed connected flag
  // without asking again.
  const TargetSettings& t = target_settings();
  EXPECT_TRUE(t.connected);
  EXPECT_TRUE(printed("API version is 101"));
  EXPECT_EQ(device_description_path(), support + "supportFiles_ARM/Kvtest/K4/M4_test.DDF");
  // One core, so one description, and its text must equal the file's content unchanged.
  ASSERT_EQ(target_description_texts().size(), 1u);
  EXPECT_EQ(target_description_texts()[0],
            kv::testing::read_file(support + "supportFiles_ARM/Kvtest_K4_M4_fpu.xml"));
  EXPECT_TRUE(t.core_has_fpu[0]);
  EXPECT_EQ(t.memory_map_files[0], support + "supportFiles_ARM/Kvtest/K4/M4_test_memory.xml");
  EXPECT_EQ(t.core_types[0], "cortex_m4");
  // No kernel was named on the command line; the choice follows from the core type and the FPU
  // found above.
  EXPECT_EQ(kernel_driver(), KernelDriver::freertos_armv7f) << "the default kernel on an M4 with its FPU";

  close_target_connection();
  EXPECT_FALSE(t.connected);
  EXPECT_EQ(console.lines.back(), "Target Disconnected.");
}

TEST_F(SessionStart, WithoutAProbeTheConnectionFailsAndSaysSo) {
  // The fixture has already plugged the probe in, so it is taken away before the connection is
  // tried.
  probe.unplug();
  ASSERT_TRUE(prepare("kvtest_k4_m4_test"));
  EXPECT_FALSE(start_target_session(folder));
  EXPECT_FALSE(target_settings().connected);
  EXPECT_TRUE(
      printed("Kelvane GDB Launch Failure : The GDB Server was not able to establish a connection to the "
              "target processor. Please check your connections and power. Verify that the launch settings "
              "in the Debug Configuration are accurate."));
}

TEST_F(SessionStart, AMissingTargetDescriptionDisconnectsAgain) {
  // The file is removed from this test's copy of the folder, so the other tests keep theirs.
  std::filesystem::remove(support + "supportFiles_ARM/Kvtest_K4_M4_fpu.xml");
  ASSERT_TRUE(prepare("kvtest_k4_m4_test"));
  // The probe is present, so the connection itself succeeds and the failure comes later. The
  // server then has to close what it opened, which the last console line shows.
  EXPECT_FALSE(start_target_session(folder));
  EXPECT_FALSE(target_settings().connected);
  EXPECT_TRUE(printed("KV-ERROR: Target XML File for Kvtest_K4_M4_test not found"));
  EXPECT_EQ(console.lines.back(), "Target Disconnected.");
}

TEST_F(SessionStart, NoDeviceIsALaunchFailureBeforeTheLibraryIsAsked) {
  // Nothing was parsed or bound here, so the device name is still empty.
  EXPECT_FALSE(open_target_connection());
  EXPECT_TRUE(printed(
      "Kelvane GDB Launch Failure : No Device Selected. The appropriate device name must be specified "
      "on the commandline of GDB Server or in the launch Debug Configuration if run from Eclipse."));
  // The version line would mean the library had been reached before the device check.
  EXPECT_FALSE(printed("API version is 101"));
}

}  // namespace
}  // namespace kv::gdbserver
