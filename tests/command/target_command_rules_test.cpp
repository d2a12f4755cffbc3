// The interpreter's rules that need no target: register numbering, the
// commands a reset script may not run, SERIAL's checks and the watchdog bit.
#include <gtest/gtest.h>

#include <optional>

#include "command_fixture.h"
#include "kv/command/register_commands.h"
#include "kv/command/target_commands.h"

namespace commandtest {
namespace {

using kv::arm::ARMv6;
using kv::arm::ARMv7;
using kv::arm::ARMv8;
using kv::arm::CORVUv2;
using kv::command::register_number_of;

// Checks decisions of the command interpreter that need no target. The first tests call functions
// that turn a command number or a byte into an answer, without any session. The SERIAL and QUIET
// tests send whole lines through the runner instead and look at the host's output, the return
// value and the quiet flag.
TEST(RegisterNumbering, ThirtyTwoAndSixtyFourBitCoresNumberTheirRegistersApart) {
  constexpr std::optional<std::uint32_t> pc_path = std::nullopt;
  // Within a block of commands the register number is the distance from its first: 100 - 70 = 30
  // and 375 - 360 = 15. Command 85 would be 15 as well, but on the 32-bit cores it gives no
  // number.
  struct Case {
    std::int32_t command;
    kv::arm::arm_arch_type arch;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {70, ARMv7, 0},
      {70, ARMv8, 0},
      {100, ARMv8, 30},
      {85, ARMv6, pc_path},
      {85, ARMv7, pc_path},
      {85, ARMv8, 15},
      {54, ARMv6, 13},
      {54, ARMv7, 13},
      {54, ARMv8, 31},
      {54, CORVUv2, std::nullopt},
      {49, ARMv7, 16},
      {49, ARMv8, 33},
      {49, CORVUv2, std::nullopt},
      {48, ARMv7, pc_path},
      {48, ARMv8, pc_path},
      {360, ARMv8, 0},
      {375, ARMv8, 15},
      {390, ARMv8, 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(register_number_of(c.command, c.arch), c.number) << c.command << " on " << int{c.arch};
  // These numbers lie right beside the register blocks, so a range that is one too wide shows
  // here.
  for (std::int32_t command : {47, 50, 53, 101, 359, 391})
    EXPECT_FALSE(kv::command::is_register_command(command)) << command;
}

TEST(ResetScriptRefusals, EveryCommandThatRunsTheTargetIsRefused) {
  for (std::int32_t command : {0, 1, 9, 10, 12, 13, 17, 24, 34, 35, 41, 110, 193, 201, 214, 564})
    EXPECT_TRUE(kv::command::refused_in_reset_script(command)) << command;
  // The list ends with a negative number, which must give a plain no.
  for (std::int32_t command : {2, 11, 16, 48, 70, 208, 319, 561, 569, -5})
    EXPECT_FALSE(kv::command::refused_in_reset_script(command)) << command;
}

TEST(WatchdogDecision, BitSevenFlipsAndNothingElse) {
  EXPECT_EQ(kv::command::watchdog_toggled(0x00), 0x80);
  EXPECT_EQ(kv::command::watchdog_toggled(0x80), 0x00);
  // 0x5A has bit 7 clear and gains it, 0xFF has it set and loses it; the lower seven bits stay as
  // they are.
  EXPECT_EQ(kv::command::watchdog_toggled(0x5A), 0xDA);
  EXPECT_EQ(kv::command::watchdog_toggled(0xFF), 0x7F);
}

class SerialTest : public CommandTest {};

TEST_F(SerialTest, ValidSettingsAreSilentAndAnythingElseShowsTheUsage) {
  // Being a number is not enough for the baud rate: 19200 is refused while 115200 passes. Letters
  // are taken in either case, and the parity may be a longer word such as Odd.
  struct Case {
    const char* line;
    bool valid;
  } cases[] = {
      {"SERIAL 1 9600 N 8 1", true},    {"SERIAL 2 115200 e 7 2", true},
      {"serial 1 !9600 o 8 1", true},   {"SERIAL 1 2580 N 8 1", true},  // 0x2580 is 9600
      {"SERIAL 1 110 Odd 8 1", true},  // 110 hexadecimal is no rate, 110 decimal is
      {"SERIAL 3 9600 N 8 1", false},   {"SERIAL 1 19200 N 8 1", false},
      {"SERIAL 1 9600 X 8 1", false},   {"SERIAL 1 9600 N 9 1", false},
      {"SERIAL 1 9600 N 8 3", false},   {"SERIAL 1 9600 N 8", false},
      {"SERIAL 1 9600 N 8 1 1", false}, {"SERIAL", false},
      {"SERIAL 1 ZZ N 8 1", false},
  };
  for (const Case& c : cases) {
    sandbox.host.clear_output();
    run(c.line);
    // The comparison works both ways, so a valid line that still shows the usage fails too.
    EXPECT_EQ(shown("Proper use : SERIAL (1 or 2) (baud) (parity) (data bits) (stop bits) "), !c.valid)
        << c.line;
    EXPECT_EQ(shown("example : SERIAL 1 9600 n 8 1"), !c.valid) << c.line;
    EXPECT_EQ(shown("SERIAL mode disabled."), !c.valid) << c.line;
  }
}

// No target is connected here, so every target command ends with the failed check.
TEST_F(SerialTest, AnEmptyLineStillChecksTheCommunication) {
  run("");
  EXPECT_EQ(texts(), std::vector<std::string>{"Error communicating to target processor - try a RESET."});
}

TEST_F(SerialTest, QuietSetsClearsOrTogglesAndAsksForARefresh) {
  struct Case {
    const char* line;
    bool before;
    bool after;
  } cases[] = {
      {"QUIET ON", false, true}, {"quiet off", true, false},   {"QUIET", false, true},
      {"QUIET", true, false},    {"QUIET maybe", true, false}, {"QUIET ON extra", false, true},
  };
  for (const Case& c : cases) {
    // The flag outlives a line, so each case sets its own starting state.
    kv::command::set_quiet_mode(c.before);
    // The 2 is the refresh that the command asks for, whichever way the flag went.
    EXPECT_EQ(run(c.line), 2) << c.line;
    EXPECT_EQ(kv::command::quiet_mode(), c.after) << c.line;
  }
}

}  // namespace
}  // namespace commandtest
