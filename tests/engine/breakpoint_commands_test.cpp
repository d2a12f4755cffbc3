// BR, NOBR, COUNTER, SETWATCH, CLEARWATCH and NOWATCH as command lines
// through execute_command, against the emulated M4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/command/breakpoints.h"
#include "kv/debugcore_api.h"
#include "kv/disasm/disasm_environment.h"
#include "kv/engine/session_flags.h"
#include "kv/kstring.h"
#include "kvfw/firmware.h"
#include "memory_fixture.h"

namespace enginetest {
namespace {

namespace cmd = kv::command;

// Each test sends command lines through run() and checks three things: the return code, the text
// the host received, and the tables read back through cmd. The device record gets a single RAM
// range, 0x20000000 to 0x2000FFFF. That decides the kind of breakpoint: 0x100 lies outside it and
// takes a hardware comparator, while 0x20000200 lies inside and is patched in software.
class BreakpointCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_struct_type& device = t.records().device();
    device.ram_range_count = 1;
    device.ram_range_starts[0] = 0x20000000;
    device.ram_range_ends[0] = 0x2000FFFF;
    ASSERT_TRUE(t.init_interface());
    // Both clears come after init_interface, so the return codes and the text a test looks at stem
    // from its own commands.
    kv::engine::clear_refresh_request();
    t.host().clear_output();
  }
  std::int32_t run(const std::string& line) { return execute_command(line.c_str()); }
  // Everything the host was given, one text.
  std::string all_output() {
    // The pieces are joined without a separator, so a search can run across several of them, and a
    // line break in an expected text has to come from the output itself.
    std::string text;
    for (const std::string& line : t.host().output()) text += line;
    return text;
  }

  EngineTarget t;
};

TEST_F(BreakpointCommandTest, BrSetsListsAndRemovesBreakpoints) {
  // Numbers on the command line are hexadecimal: this sets address 0x100 with a count of 3.
  EXPECT_EQ(run("BR 100 3"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_EQ(run("BR 20000200"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_EQ(run("BR 104 zz"), KV_COMMAND_EXECUTED_REFRESH) << "an invalid count is 1";
  EXPECT_EQ(run("BR 108"), KV_COMMAND_EXECUTED_REFRESH);
  ASSERT_EQ(cmd::breakpoint_count(), 4);
  EXPECT_TRUE(cmd::is_hardware_breakpoint_at(0x100));
  EXPECT_TRUE(cmd::is_software_breakpoint_at(0x20000200));

  // The list puts hardware entries first, whatever the order of setting: 20000200 was set second
  // but comes last, behind 100, 104 and 108. An item is 8 digits, " : ", 4 digits and 10 spaces,
  // which makes the 25 characters.
  t.host().clear_output();
  EXPECT_EQ(run("BR"), KV_COMMAND_EXECUTED);
  // Items of 25 characters, three to a line.
  EXPECT_NE(
      all_output().find("U00000100 : 0003          U00000104 : 0001          U00000108 : 0001          U\n"
                        "U20000200 : 0001          U\n"),
      std::string::npos)
      << all_output();

  // The disassembler has to see the same breakpoints as the tables, and by exact address: 0x106 is
  // in the same word as 0x104 and is still not found.
  kv::disasm::DisasmEnvironment& disassembler = kv::disasm::disasm_environment();
  EXPECT_TRUE(disassembler.find_breakpoint(0x104));
  EXPECT_FALSE(disassembler.find_breakpoint(0x106));
  EXPECT_EQ(disassembler.breakpoint_counts(1), 4);
  EXPECT_EQ(disassembler.breakpoint_counts(2), 0);

  EXPECT_EQ(run("BR 100"), KV_COMMAND_EXECUTED_REFRESH) << "a second BR removes it";
  EXPECT_FALSE(cmd::find_breakpoint(0x100));
  EXPECT_EQ(run("NOBR 104"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_FALSE(cmd::find_breakpoint(0x104));
  // Nothing was removed, so the result asks for no refresh.
  EXPECT_EQ(run("NOBR 1234"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(t.output_lines_with("No such breakpoint at location \"1234\"."), 1);
  // Without an address NOBR removes whatever is left, here 0x108 and 0x20000200, and then reports
  // the empty list.
  EXPECT_EQ(run("NOBR"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_EQ(cmd::breakpoint_count(), 0);
  EXPECT_EQ(t.output_lines_with("No breakpoints currently set."), 1);
}

TEST_F(BreakpointCommandTest, BrRefusesOddAddressesCountersAndImproperWords) {
  struct Case {
    const char* line;
    const char* message;
  };
  // The counter has to exist first, as it is what makes "BR 200" collide.
  ASSERT_EQ(run("COUNTER 200"), KV_COMMAND_EXECUTED_REFRESH);
  for (const Case& c : {Case{"BR 101", "Attempt to set breakpoint on odd address."},
                        Case{"BR 200", "Attempt to set a breakpoint where a counter exists."},
                        Case{"BR nonsense", "Unrecognizable or improper parameter value."}}) {
    // Clearing in each round ties the single expected message to the line just run.
    t.host().clear_output();
    // A refused line still counts as executed. Only the missing refresh and the message tell it
    // from one that set something.
    EXPECT_EQ(run(c.line), KV_COMMAND_EXECUTED) << c.line;
    EXPECT_EQ(t.output_lines_with(c.message), 1) << c.line;
    EXPECT_EQ(cmd::breakpoint_count(), 0) << c.line;
  }
}

TEST_F(BreakpointCommandTest, CounterSetsListsAndRemovesCounters) {
  EXPECT_EQ(run("COUNTER"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(t.output_lines_with("No counters exist."), 1);
  // Five counters are one more than a line of the list holds, so the list checked below has to
  // wrap after 10C.
  for (const char* line : {"COUNTER 100", "COUNTER 104", "COUNTER 108", "COUNTER 10C", "COUNTER 110"})
    EXPECT_EQ(run(line), KV_COMMAND_EXECUTED_REFRESH) << line;
  // This breakpoint is there for "COUNTER 120" to run into; an address holds a breakpoint or a
  // counter, not both.
  ASSERT_EQ(run("BR 120"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_EQ(run("COUNTER 121"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(t.output_lines_with("Attempt to set counter on odd address."), 1);
  EXPECT_EQ(run("COUNTER 120"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(t.output_lines_with("Attempt to set counter at previously defined breakpoint."), 1);
  EXPECT_EQ(cmd::counter_count(), 5u);

  t.host().clear_output();
  EXPECT_EQ(run("COUNTER"), KV_COMMAND_EXECUTED);
  // Items of 19 characters, four to a line.
  EXPECT_NE(all_output().find("UExisting counters are:\nU00000100           U00000104           "
                              "U00000108           U0000010C           U\nU00000110           U\n"),
            std::string::npos)
      << all_output();
  EXPECT_TRUE(kv::disasm::disasm_environment().find_counter(0x104));
  // Naming an existing counter again removes it, as a second BR does with a breakpoint, so five
  // become four.
  EXPECT_EQ(run("COUNTER 104"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_FALSE(kv::disasm::disasm_environment().find_counter(0x104));
  EXPECT_EQ(cmd::counter_count(), 4u);
}

TEST_F(BreakpointCommandTest, SetwatchTakesItsFormAndTheShortFormsClearAndList) {
  struct Case {
    const char* line;
    const char* expected;
  };
  // The watched word is the firmware's counter variable. Its address comes from the build, so the
  // command and the expected text are put together here. Ends are inclusive, hence +3 for four
  // bytes.
  const std::string counter = kv::hex_long(KVFW_M4_COUNTER).str();
  const std::string counter_end = kv::hex_long(KVFW_M4_COUNTER + 3).str();
  // The first case keeps a pointer into this string, so it must outlive the loop.
  const std::string set_counter = "SETWATCH ADDRESS " + counter + " " + counter_end + " w";
  // The cases build on each other and their order matters: the first four fill WP01 to WP04, which
  // is why the fifth, though well formed, cannot be set. The later ones are refused for their
  // words, not for lack of room.
  for (const Case& c : {
           Case{set_counter.c_str(), "Write-Only"},
           Case{"SW ADDR 20004000 2000400F R", "WP02: $20004000-$2000400F Read-Only"},
           Case{"SW ADDR 20004000 20004003 W/R", "WP03: $20004000-$20004003 Read/Write"},
           Case{"SW ADDR 20004010 20004013 RW", "WP04: $20004010-$20004013 Read/Write"},
           Case{"SW ADDR 20004020 20004023 RW", "Error - not able to set watchpoint."},
           Case{"SW ADDR 20004000 20004003 X", "Third command parameter must be R, W, or RW."},
           Case{"SW FROM 20004000 20004003 R", "Error: Command Syntax is : SW ADDRESS"},
           Case{"SW ADDR 20004000", "Unrecognizable or improper parameter value."},
           Case{"CW", "Unrecognizable or improper parameter value."},
       }) {
    t.host().clear_output();
    EXPECT_EQ(run(c.line), KV_COMMAND_EXECUTED) << c.line;
    EXPECT_EQ(t.output_lines_with(c.expected), 1) << c.line;
    // The list of watchpoints follows each of these lines, refused ones included, so WP01 must
    // show up exactly once every time.
    EXPECT_EQ(t.output_lines_with("WP01: $" + counter + "-$" + counter_end + " Write-Only"), 1) << c.line;
  }
  EXPECT_EQ(cmd::watchpoint_count(), 4u);
  // 20004002 lies in WP02 (20004000-2000400F) and in WP03 (20004000-20004003), so four become two.
  EXPECT_EQ(run("CW 20004002"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(cmd::watchpoint_count(), 2u) << "both ranges holding the address go";
  EXPECT_EQ(run("CLEARWATCH 20004010"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(cmd::watchpoint_count(), 1u);
  t.host().clear_output();
  EXPECT_EQ(run("NW"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(cmd::watchpoint_count(), 0u);
  EXPECT_EQ(t.output_lines_with("No watchpoints."), 1);
}

}  // namespace
}  // namespace enginetest
