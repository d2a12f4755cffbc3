// The command line of the real program, run from a copy of its build folder:
// what it prints and the exit code it ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"
#include "server_process.h"

namespace {

using kv::gdbserver::testing::copy_program_folder;
using kv::gdbserver::testing::holds_line;
using kv::gdbserver::testing::own_server_port;
using kv::gdbserver::testing::run_server;

// Gives each test its own copy of the program folder under a temporary directory, so files that a
// run writes beside the program, such as debug files, cannot reach another test.
class CommandLineProgram : public ::testing::Test {
 protected:
  CommandLineProgram() : program(copy_program_folder(KV_GDBSERVER, dir.file("server"))) {}

  // Blocks until the program has ended, since the exit code is part of the result. The console
  // file lies beside the server folder, not in it, which keeps it out of the listing of that
  // folder.
  kv::gdbserver::testing::ServerRun run(const std::vector<std::string>& arguments) {
    return run_server(program, arguments, dir.file("console.txt"));
  }

  // Must stay ahead of program: members are built in declaration order, and the initialiser of
  // program already calls dir.file.
  kv::testing::TempDir dir;
  std::string program;
};

TEST_F(CommandLineProgram, EndsWithTheExitCodeOfItsOption) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string line;
  } cases[] = {
      {{"-serverport=70000", "-startserver"}, 99, "KV-ERROR: Illegal Port Number (70000). Halting."},
      {{"-programmingtype=4"},
       99,
       "Kelvane GDB Launch Failure : Illegal ProgrammingType Commandline parameter. Valid values are "
       "0,1,2,3. "
       "Halting."},
      {{"-displayerrormessage=Probe lost"}, 44, "Kelvane GDB Launch Failure : Probe lost"},
      {{"-uncensorpassword=C0FFEE"}, 1, "KV-ERROR: ERROR: Uncensor unsupported"},
      {{"-device=Kvtest_K4_M7"},
       99,
       "Kelvane GDB Launch Failure : Illegal Device Type (Kvtest_K4_M7). See -devicelist commandline "
       "parameter. "
       "If run from Eclipse, check the device settings in the launch Debug Configuration. Halting."},
      {{"-configfile=missing.ini"}, 0, "KV-ERROR: ERROR: Invalid config file parameter \"missing.ini\""},
      {{"-devicelist"}, 0, "Kvtest_K4_M4_test"},
  };
  // The cases share one copy of the program folder, because the fixture is built once for the
  // whole test and not once for each row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const auto result = run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_TRUE(holds_line(result.output, c.line)) << result.output;
    // The exit code alone cannot show that the option ended the program: a missing configuration
    // file and -devicelist give 0, and so does the run that prints the usage. The absent parameter
    // list tells them apart.
    EXPECT_FALSE(holds_line(result.output, "List of valid parameters"));
  }
}

TEST_F(CommandLineProgram, WithoutStartServerPrintsTheUsageAndEndsWithZero) {
  const auto usage = run({"-device=KVTEST_K4_M4_TEST", "-foo"});
  EXPECT_EQ(usage.exit_code, 0);
  // The echo puts a space after each argument, the last one included, so the expected text ends in
  // a space. The unknown -foo is echoed like the others.
  EXPECT_TRUE(holds_line(usage.output, "Command line arguments: -device=KVTEST_K4_M4_TEST -foo "))
      << usage.output;
  EXPECT_TRUE(holds_line(usage.output, "List of valid parameters"));
  EXPECT_TRUE(holds_line(usage.output, "kvgdbserver_console  -startserver -device=Sample_M4_Device"));
}

TEST_F(CommandLineProgram, ThePasswordIsShownNeitherOnTheConsoleNorInTheDebugFile) {
  const auto result = run({"-outputdebugfile", "-uncensorpassword=C0FFEE"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(holds_line(result.output, "Command line arguments: -outputdebugfile -uncensorpassword=* "))
      << result.output;
  // Searches the whole output and not just the echo, so an error message that repeated the
  // password would fail as well.
  EXPECT_EQ(result.output.find("C0FFEE"), std::string::npos);
  // The debug file is stored scrambled, so a search of its raw bytes would prove nothing; it has
  // to be unscrambled first.
  const std::string log = kv::unscramble_log(kv::testing::read_file(dir.file("server/gdbserverdebug.out")));
  // Shows that the log was found and decoded. Without this check the next one would also pass on
  // an empty text.
  EXPECT_NE(log.find("-uncensorpassword=*"), std::string::npos) << log;
  EXPECT_EQ(log.find("C0FFEE"), std::string::npos);
}

TEST_F(CommandLineProgram, TheTimedDebugFileCarriesTheDateAndTimeInItsName) {
  // The -displayerrormessage option makes the program end by itself, so the run leaves its debug
  // file without starting a server.
  run({"-outputdebugfiletimed", "-displayerrormessage=stop"});
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("server")))
    if (entry.path().filename().string().starts_with("gdbserverdebug"))
      names.push_back(entry.path().filename());
  // The prefix also fits the name of the plain debug file, so a count of one shows that the timed
  // option does not write both. It has to be an ASSERT, because front() on an empty vector is
  // undefined.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(names.front(), std::regex(R"(gdbserverdebug-\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.out)")))
      << names.front();
}

TEST_F(CommandLineProgram, AConfigurationFileBesideTheProgramIsSelected) {
  const std::string file = dir.write_file("server/my.ini", "[STARTUP]\nPORT=101\n");
  // The option gets a bare file name, while the expected line carries the full path that
  // write_file returned: the name must have been resolved to the program's folder.
  const auto result = run({"-configfile=my.ini", own_server_port()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(holds_line(result.output, "Config file selected: " + file)) << result.output;
}

// Follows -startserver launches that fail on the way to the target. It does without the fixture
// because one case deletes a library from the program folder, so each case needs a copy of its
// own.
TEST(ServerRunProgram, EndsWithTheExitCodeOfTheFailedStep) {
  const std::string launch_failure = "Kelvane GDB Launch Failure : ";
  // In the first case the console shows the keyword in upper case, bogus as BOGUS, and USB1 for
  // the port that was not given. The third and fourth cases differ only in -interface=: with it
  // the failed connection ends with 1, without it the failed detection ends with 99.
  const struct {
    const char* what;
    std::vector<std::string> arguments;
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
    kv::testing::TempDir dir;
    const std::string program = copy_program_folder(KV_GDBSERVER, dir.file("server"));
    const std::string probe_library = dir.file("server/dbgplug/Kelvane/probeport.so");
    // A copy, because the row is const and the line that names the library's path is known only
    // once the temporary folder exists.
    std::vector<std::string> lines = c.lines;
    if (c.without_probe_library) {
      // Removed from the copy before the launch, so that loading it fails; the build folder keeps
      // its own.
      std::filesystem::remove(probe_library);
      lines.push_back(launch_failure + "Unable to load " + probe_library);
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(own_server_port());
    const auto run = run_server(program, arguments, dir.file("console.txt"));
    EXPECT_EQ(run.exit_code, c.exit_code);
    for (const std::string& line : lines)
      EXPECT_TRUE(holds_line(run.output, line)) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("API version is"), std::string::npos);
  }
}

}  // namespace
