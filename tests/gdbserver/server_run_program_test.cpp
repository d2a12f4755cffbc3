// The real program from a copy of its build folder, past its command line:
// the hardware choice and the connection end it with their exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kv/testing/temp_dir.h"
#include "server_process.h"

namespace {

using kv::gdbserver::testing::copy_program_folder;
using kv::gdbserver::testing::run_server;

// The port lies between 20000 and 39999: process 45678 gets 25678. Two processes share one only
// when their ids differ by a multiple of 20000.
std::string own_server_port() { return "-serverport=" + std::to_string(20000 + ::getpid() % 20000); }

// The newline put in front lets the first line match like any other. The line must also end with a
// newline, so "ab\ncd\n" holds "cd" but not "c", and a last line without its newline does not
// count.
bool holds_line(const std::string& output, const std::string& line) {
  return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// Each case stops the program at a different step: 99 when no hardware can be chosen, 1 when the
// connection fails and 77 when the probe library cannot be loaded. The expected lines also show
// that the interface and port are printed in upper case and that the port is USB1 when none is
// given.
TEST(ServerRunProgram, EndsWithTheExitCodeOfTheFailedStep) {
  const std::string launch_failure = "Kelvane GDB Launch Failure : ";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    // The library's path is known only once the folder is copied, so the loop adds that case's
    // expected line and its table entry stays empty.
    bool without_probe_library;
    int exit_code;
    std::vector<std::string> lines;
  } cases[] = {
      {"an interface keyword outside the four",
       {"-startserver", "-device=Kvtest_K4_M4_test", "-interface=bogus"},
       false,
       99,
       {"Device selected is Kvtest_K4_M4_test",
        "User Specified Hardware Selection : Interface=BOGUS and Port=USB1",
        launch_failure + "Illegal Interface Type (BOGUS). If running from Eclipse, check the launch Debug "
                         "Configuration settings. Halting."}},
      {"no device",
       {"-startserver", "-interface=halberd", "-port=usb2"},
       false,
       1,
       {"Device selected is DEFAULT. (warning - you must choose a device to enable flash programming)",
        "User Specified Hardware Selection : Interface=HALBERD and Port=USB2", "Connecting to target.",
        launch_failure +
            "No Device Selected. The appropriate device name must be specified on the commandline of "
            "GDB Server or in the launch Debug Configuration if run from Eclipse."}},
      {"no emulated probe on the bus",
       {"-startserver", "-device=Kvtest_K4_M4_test", "-interface=USBTETHRA", "-port=USB1"},
       false,
       1,
       {"Connecting to target.",
        launch_failure +
            "The GDB Server was not able to establish a connection to the target processor. Please "
            "check your connections and power. Verify that the launch settings in the Debug "
            "Configuration are accurate."}},
      {"auto-detection without a probe, whatever -port= says",
       {"-startserver", "-device=Kvtest_K4_M4_test", "-port=USB1"},
       false,
       99,
       {launch_failure +
        "Unable to auto-detect debug hardware. Please specify on the command-line. If running "
        "from Eclipse, check the launch Debug Configuration settings. Halting."}},
      {"auto-detection without the probe library",
       {"-startserver", "-device=Kvtest_K4_M4_test"},
       true,
       77,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so the library removed in one is present again in the next.
    kv::testing::TempDir dir;
    const std::string program = copy_program_folder(KV_GDBSERVER, dir.file("server"));
    // The program prints this path in its message, so it must match character for character.
    const std::string probe_library = dir.file("server/dbgplug/Kelvane/probeport.so");
    std::vector<std::string> lines = c.lines;
    if (c.without_probe_library) {
      std::filesystem::remove(probe_library);
      lines.push_back(launch_failure + "Unable to load " + probe_library);
    }
    std::vector<std::string> arguments = c.arguments;
    // Every run gets the port, since even a run that fails early may first claim a registry slot.
    arguments.push_back(own_server_port());
    const auto run = run_server(program, arguments, dir.file("console.txt"));
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Only the listed lines are required; other output may stand between them.
    for (const std::string& line : lines)
      EXPECT_TRUE(holds_line(run.output, line)) << line << "\n" << run.output;
    // The version line belongs to a connection that gets through to the library, so its absence
    // shows that no case came that far.
    EXPECT_EQ(run.output.find("API version is"), std::string::npos);
  }
}

}  // namespace
