// The option table and its handlers, run in-process: what each option
// stores, the messages it prints and the exit code it ends the program with.
#include <gtest/gtest.h>

#include <functional>

#include "capture_console.h"
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/support_files.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

using testing::CaptureConsole;
using Lines = std::vector<std::string>;

// One call of parse_command_line and what must come of it. Several arguments in a row are parsed
// together, in order, so a later one can act on what an earlier one stored.
struct OptionCase {
  std::vector<std::string> arguments;
  // Empty when parsing reaches the end without an option that ends the program.
  std::optional<int> exit_code;
  Lines messages;  // the console lines after the echo
  // Called after parsing, while the row's sandbox still exists; it reads the live settings through
  // references.
  std::function<bool()> stored;
};

// Compares whole lines: a line that merely contains the text does not count.
bool holds(const Lines& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(CommandLine, EachOptionStoresItsValueOrEndsWithItsExitCode) {
  // References to the shared settings, not copies, so the lambdas below see what each later parse
  // stores.
  const ServerOptions& o = server_options();
  const TargetSettings& t = target_settings();
  const std::string illegal_type =
      "Illegal ProgrammingType Commandline parameter. Valid values are 0,1,2,3. Halting.";
  // Rows must not depend on each other: -gdbmiport=9300 turns the port on, and the next row
  // expects it off. Bad values differ in effect. A second -resetdelay=soon turns the stored 250
  // into 0 without a message, whereas -corenum=x prints an error and parsing goes on, and
  // -programmingtype=4 ends with 99.
  const OptionCase cases[] = {
      {{"-SERVERPORT=3333"}, {}, {}, [&] { return o.server_port == 3333 && o.server_port_given; }},
      {{"-serverport=70000"},
       99,
       {"KV-ERROR: Illegal Port Number (70000). Halting."},
       [&] { return o.server_port == ServerOptions{}.server_port; }},
      {{"-serverip=10.0.0.7", "-useexternalip"},
       {},
       {},
       [&] { return o.server_address == "10.0.0.7" && o.server_address_given && o.use_external_address; }},
      {{"-interface=usbtethra", "-port=usb2"},
       {},
       {},
       [&] { return o.interface_text == "USBTETHRA" && o.port_text == "USB2"; }},
      // No session library is bound here, and the server keeps no core of its own.
      {{"-corenum=2"}, {}, {}, [] { return current_core() == 1; }},
      {{"-corenum=3", "-corenum=x"},
       {},
       {"KV-ERROR: ERROR Setting Core Number"},
       [] { return current_core() == 1; }},
      {{"-gdbmiport=9300"}, {}, {}, [&] { return o.gdbmi_enabled && o.gdbmi_port == 9300; }},
      {{"-gdbmiport=70000"},
       {},
       {"KV-ERROR: ERROR Setting GDBMI Port"},
       [&] { return !o.gdbmi_enabled && o.gdbmi_port == ServerOptions{}.gdbmi_port; }},
      {{"-gdbmiport=port"}, {}, {"KV-ERROR: ERROR Setting GDBMI Port"}, [&] { return !o.gdbmi_enabled; }},
      {{"-programmingtype=3", "-flashobjectfile=/tmp/a.elf", "-runafterprogramming"},
       {},
       {},
       [&] {
         // No argument in this row names requested or quit_after; they must follow from the
         // programming options that are given.
         return o.programming.type == 3 && o.programming.object_file == "/tmp/a.elf" &&
                o.programming.requested && o.programming.run_after && o.programming.quit_after;
       }},
      {{"-programmingtype=4"},
       99,
       {"", "Kelvane GDB Launch Failure : " + illegal_type, ""},
       [&] { return o.programming.type == 0; }},
      {{"-programmingtype=two"},
       99,
       {"", "Kelvane GDB Launch Failure : " + illegal_type, ""},
       [] { return true; }},
      {{"-displayerrormessage=No probe=found"},
       44,
       {"", "Kelvane GDB Launch Failure : No probe=found", "", "Terminating."},
       [] { return true; }},
      {{"-displayerrormessage="},
       44,
       {"", "Kelvane GDB Launch Failure : ", "", "Terminating."},
       [] { return true; }},
      {{"-uncensorpassword=n"}, 1, {"KV-ERROR: ERROR: Uncensor unsupported"}, [] { return true; }},
      {{"-foo", "-startserver", "-singlesession"},
       {},
       {},
       [&] { return o.start_server && o.single_session; }},
      {{"-usejtag", "-resetdelay=250", "-kernel=ThreadX"},
       {},
       {},
       [&] { return !t.use_swd && t.reset_delay_ms == 250 && t.kernel_name == "ThreadX"; }},
      {{"-resetdelay=250", "-resetdelay=soon"}, {}, {}, [&] { return t.reset_delay_ms == 0; }},
      {{"-attachonly"},
       {},
       {"KV-ERROR: -attachonly has no effect: the device may be reset on connection."},
       [] { return true; }},
      {{"-speed=1000"}, {}, {}, [&] { return t.clocks.fast == 24 && t.clocks.programmer == 9; }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // Made anew for each row, and before the console, so the console sink is gone before the
    // sandbox is.
    kv::testing::SharedSandbox sandbox;
    CaptureConsole console;
    EXPECT_EQ(parse_command_line(c.arguments), c.exit_code);
    // Guards the begin() + 1 below, which is undefined on an empty vector.
    ASSERT_FALSE(console.lines.empty());
    // Skips the echo and compares the rest as a whole, so a missing, extra or reordered message
    // fails the row.
    EXPECT_EQ(Lines(console.lines.begin() + 1, console.lines.end()), c.messages);
    EXPECT_TRUE(c.stored());
  }
}

// The option name keeps the case it was typed in while its value becomes "*", so the hiding must
// not depend on lower-case spelling. Arguments that match no option, such as "x", are echoed too.
TEST(CommandLine, EchoesEveryArgumentWithThePasswordHidden) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  parse_command_line({"-foo", "-device", "-UncensorPassword=DEADBEEF", "x"});
  ASSERT_FALSE(console.lines.empty());
  EXPECT_EQ(console.lines.front(), "Command line arguments: -foo -device -UncensorPassword=* x ");
}

TEST(CommandLine, ParsingClearsTheStartFlagsAndStopsAtTheFirstEndingOption) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  // Both flags are set beforehand, since otherwise their being false after the parse would not
  // show that parsing clears them.
  server_options().start_server = true;
  server_options().server_port_given = true;
  // The password option ends the parse with 1. Had parsing gone on, -startserver would have set
  // its flag again and the illegal port 99999 would have called for 99.
  EXPECT_EQ(parse_command_line({"-uncensorpassword=1", "-startserver", "-serverport=99999"}), 1);
  EXPECT_FALSE(server_options().start_server);
  EXPECT_FALSE(server_options().server_port_given);
}

TEST(CommandLine, FirstMatchingRowWinsOnTheLowerCasedArgument) {
  const struct {
    const char* argument;
    std::string_view row;  // empty: no row
  } cases[] = {
      {"-OutputDebugFileTimed", "-outputdebugfiletimed"},
      {"-outputdebugfile", "-outputdebugfile"},
      {"-devicelist", "-devicelist"},
      {"-device=x", "-device=n"},
      {"-corenum=2", "-corenum"},
      {"-configfile=my.ini", "-configfile=config.ini"},
      {"/EOE", "/eoe"},
      {"-serverportx=1", ""},
      {"-device", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Null when no row matches; the comparison below turns that into the empty text used in the
    // table.
    const OptionRow* row = matching_option(c.argument);
    EXPECT_EQ(row ? row->text : std::string_view(), c.row);
  }
}

TEST(CommandLine, DeviceTakesTheListsSpellingAndRefusesAnUnknownName) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir program;
  // The device name comes from the path below the support folder: Kvtest/K4/M4_test.DDF is listed
  // as Kvtest_K4_M4_test.
  program.write_file("dbgplug/Kelvane/supportFiles_ARM/Kvtest/K4/M4_test.DDF", "[runControl]\n");
  program.write_file("dbgplug/Kelvane/supportFiles_ARM/Brovik/Fam2/DV22A.DDF", "[runControl]\n");
  scan_program_device_list(program.path() + "/");
  CaptureConsole console;

  EXPECT_EQ(parse_command_line({"-device=kvtest_k4_m4_TEST"}), std::nullopt);
  EXPECT_EQ(target_settings().device_name, "Kvtest_K4_M4_test");
  EXPECT_EQ(parse_command_line({"-DEVICE=sovrek_fam2_dv22a"}), std::nullopt);
  EXPECT_EQ(target_settings().device_name, "Brovik_Fam2_DV22A");

  // Drops the lines of the two accepted calls, so the message looked for can only come from the
  // refused one.
  console.lines.clear();
  EXPECT_EQ(parse_command_line({"-device=Kvtest_K4_M7"}), 99);
  EXPECT_TRUE(
      holds(console.lines,
            "Kelvane GDB Launch Failure : Illegal Device Type (Kvtest_K4_M7). See -devicelist commandline "
            "parameter. If run from Eclipse, check the device settings in the launch Debug "
            "Configuration. Halting."));
  // A refused name must leave the device chosen by the call before it in place.
  EXPECT_EQ(target_settings().device_name, "Brovik_Fam2_DV22A");
}

TEST(CommandLine, UsageListsTheOptionsWithHelpAndTheLaunchExample) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  print_usage();
  const Lines& lines = console.lines;
  // Must be an ASSERT: lines[1] and end() - 4 below would reach outside a shorter vector.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "List of valid parameters");
  EXPECT_EQ(lines[1], "-devicelist : Displays valid device name list and terminates");
  EXPECT_TRUE(holds(lines, "-configfile=config.ini : Specify an ini file to read settings from."));
  // This is how a row without help would be printed; such rows must be left out of the list.
  EXPECT_FALSE(holds(lines, "-getportlist : "));
  std::size_t listed = 0;
  for (const OptionRow& row : option_table())
    if (!row.help.empty()) ++listed;
  // One heading, one line for each row with help, and the four closing lines: 20 such rows would
  // give 25 lines.
  EXPECT_EQ(lines.size(), 1 + listed + 4);
  EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
            (Lines{"", "Example of a GDB Server Launch :", "",
                   "kvgdbserver_console  -startserver -device=Sample_M4_Device"}));
}

}  // namespace
}  // namespace kv::gdbserver
