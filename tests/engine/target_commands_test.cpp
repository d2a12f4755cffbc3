// The target command interpreter against the emulated M4: a device found by
// its name below the support folder, its reset script at every connect and
// reset, the register commands and FILL on the core itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kv/arm/cortex_m.h"
#include "kv/arm/shift_queue.h"
#include "kv/command/target_commands.h"
#include "kv/debugcore_api.h"
#include "kv/host_services.h"
#include "memory_fixture.h"

namespace enginetest {
namespace {

// The first two underscores separate folders and the rest is the file name: device_file spells the
// same device as Kvtest/K4/M4_test.
constexpr const char* kDeviceName = "Kvtest_K4_M4_test";
constexpr const char* kDescription =
    "[runControl]\nnumcores=1\nmdmExists=1\nmdmApsel=1\nsoftReset=2\n"
    "core1Type=cortex_M4\ncore1Name=M4\ncore1apsel=0\ncore1RAMLoadAddress=20000000\n";
constexpr std::uint32_t kScriptArea = 0x20001000;
constexpr const char* kImproperValue = "Unrecognizable or improper parameter value.";

// The stream is a temporary that closes at the end of its statement, so the file is complete on
// disk before the engine looks for it.
void write_text_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

class TargetCommandTest : public ::testing::Test {
 protected:
  // The core has addresses that refuse an access; the test of a refused fill depends on them.
  TargetCommandTest() : t(core_with_fault_holes()) {}

  std::string device_file(const std::string& extension) const {
    return t.support_folder() + "supportFiles_ARM/Kvtest/K4/M4_test." + extension;
  }
  // The device's description and, unless empty, its reset script; then init_interface.
  void connect(const std::string& script) {
    // The files have to be in place before init_interface, since the connect itself finds the
    // device and runs its reset script. The output of that connect is then dropped, so a test that
    // checks it can't use this helper.
    write_text_file(device_file("DDF"), kDescription);
    if (!script.empty()) write_text_file(device_file("mac"), script);
    t.records().set_device_name(kDeviceName);
    ASSERT_TRUE(t.init_interface());
    t.host().clear_output();
  }
  std::int32_t run(const std::string& line) { return execute_command(line.c_str()); }
  // The back end keeps written registers until the core resumes; this writes them as a resume does.
  void write_back_registers() {
    // The restore queues the register writes and the flush sends them, so both are needed before a
    // test reads the core's registers.
    kv::arm::CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
    kv::arm::flush_queue(kv::arm::kDecodeAll);
  }
  // Reads the emulated core itself and not through an engine command, so a wrong result can't be
  // hidden by what the engine remembers.
  std::vector<std::uint8_t> peek(std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(t.probe().core().peek(address, bytes));
    return bytes;
  }
  void clear(std::uint32_t address, std::uint32_t count) {
    ASSERT_TRUE(t.probe().core().load(address, std::vector<std::uint8_t>(count, 0)));
  }

  EngineTarget t;
};

TEST_F(TargetCommandTest, TheResetScriptRunsAtConnectAndOnResetAndMayNotRunTheTarget) {
  write_text_file(device_file("DDF"), kDescription);
  // One line that works, one that is refused in a script and one that is no command: neither of
  // the last two keeps the script from being reported as completed.
  write_text_file(device_file("mac"), "FILL 20001000 2000100F 5A\nGO\nfrobnicate\n");
  t.records().set_device_name(kDeviceName);
  ASSERT_TRUE(t.init_interface());
  EXPECT_EQ(t.output_lines_with("Starting reset script (" + device_file("mac") + ") ... "), 1);
  EXPECT_EQ(t.output_lines_with("Command (GO) not supported in reset scriptfile"), 1);
  EXPECT_EQ(t.output_lines_with("Reset script (" + device_file("mac") + ") completed."), 1);
  EXPECT_EQ(peek(kScriptArea, 16), std::vector<std::uint8_t>(16, 0x5A));
  EXPECT_TRUE(t.core_halted());

  // With the area back at zero, the second run of 5A bytes can only come from the script that
  // RESET starts.
  clear(kScriptArea, 16);
  t.host().clear_output();
  EXPECT_EQ(run("RESET"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_EQ(t.output_lines_with("Starting reset script ("), 1);
  EXPECT_EQ(peek(kScriptArea, 16), std::vector<std::uint8_t>(16, 0x5A));
  EXPECT_TRUE(t.core_halted());
}

TEST_F(TargetCommandTest, AFailingScriptIsReportedInsteadOfCompleted) {
  // The first script does nothing visible. The file is replaced after the connect, so the result
  // below also shows that RESET reads the script afresh.
  connect("REM the first script\n");
  write_text_file(device_file("mac"), "FILL 20001000 20001003 11\nQUIT\nFILL 20001004 20001007 22\n");
  clear(kScriptArea, 8);
  run("RESET");
  EXPECT_EQ(t.output_lines_with(") failed: "), 1);
  EXPECT_EQ(t.output_lines_with(") completed."), 0);
  // QUIT ends the script: the first fill has written its four bytes of 11, and the second fill
  // never runs.
  EXPECT_EQ(peek(kScriptArea, 8), (std::vector<std::uint8_t>{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0}));
}

TEST_F(TargetCommandTest, RegisterCommandsWriteTheCoreAndAskForARefresh) {
  connect("");
  // Names work in either case and with aliases: sp is register 13, PC and r15 are both 15, R7L is
  // 7. Values are hexadecimal unless marked with an exclamation mark, so !10 is decimal 10.
  struct Case {
    const char* line;
    unsigned selector;
    std::uint32_t value;
  } cases[] = {
      {"r0 1234", 0, 0x1234},           {"R7L 89ABCDEF", 7, 0x89ABCDEF}, {"sp 20001F00", 13, 0x20001F00},
      {"r15 20000100", 15, 0x20000100}, {"PC 20000200", 15, 0x20000200}, {"r12 !10", 12, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), KV_COMMAND_EXECUTED_REFRESH) << c.line;
    // Without this the core would still hold its old value, as the command has only changed the
    // engine's copy.
    write_back_registers();
    EXPECT_EQ(t.probe().core().core_register(c.selector), c.value) << c.line;
  }
  EXPECT_EQ(t.output_lines_with(kImproperValue), 0);
}

TEST_F(TargetCommandTest, AMissingOrInvalidRegisterValueIsRefusedOnceAndChangesNothing) {
  connect("");
  // Known values go in first, so that a refused command which still wrote something would show at
  // the end.
  run("PC 20000400");
  run("r3 77");
  // 12G4 starts with valid digits, which shows that the whole word has to parse and not just its
  // beginning.
  for (const char* line : {"PC", "r3 xyz", "SP 12G4"}) {
    t.host().clear_output();
    run(line);
    EXPECT_EQ(t.output_lines_with(kImproperValue), 1) << line;
  }
  write_back_registers();
  EXPECT_EQ(t.probe().core().core_register(15), 0x20000400u);
  EXPECT_EQ(t.probe().core().core_register(3), 0x77u);
}

TEST_F(TargetCommandTest, FillWritesEveryUnitOfTheRangeOnce) {
  connect("");
  // The end address names the last unit, not the last byte: FILL.W from 20002002 to 20002004
  // writes two words, up to 20002005. A value wider than the unit keeps its low part, so 1FF fills
  // a byte with FF, and equal start and end addresses write one unit. The zeros at both ends of
  // each expected list catch a write outside the range.
  struct Case {
    const char* line;
    std::uint32_t start;
    std::vector<std::uint8_t> expected;  // from start - 1 to end + 1
  } cases[] = {
      {"FILL 20002001 20002003 A5", 0x20002001, {0, 0xA5, 0xA5, 0xA5, 0}},
      {"FILL.W 20002002 20002004 1234", 0x20002002, {0, 0x34, 0x12, 0x34, 0x12, 0}},
      {"FILL.L 20002000 20002004 11223344",
       0x20002000,
       {0, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0}},
      {"FILL.B 20002000 20002000 1FF", 0x20002000, {0, 0xFF, 0}},
  };
  for (const Case& c : cases) {
    // Clears the guard bytes as well, since cases overlap and an earlier fill would otherwise
    // leave its bytes there.
    clear(c.start - 1, static_cast<std::uint32_t>(c.expected.size()));
    t.host().clear_output();
    run(c.line);
    EXPECT_EQ(peek(c.start - 1, static_cast<std::uint32_t>(c.expected.size())), c.expected) << c.line;
    EXPECT_EQ(t.output_lines_with("Filling ."), 1) << c.line;
    EXPECT_EQ(t.output_lines_with(" done"), 1) << c.line;
  }
}

TEST_F(TargetCommandTest, FillOverTheRamAndItsDotsPerPage) {
  connect("");
  clear(0x20000000, 0x100);
  run("FILL 20000000 200000FF A5");
  EXPECT_EQ(peek(0x20000000, 0x100), std::vector<std::uint8_t>(0x100, 0xA5));
  const std::vector<std::string>& out = t.host().output();
  std::string all;
  // The progress text reaches the host in pieces, so it is joined before the search. The first
  // character of each piece is not part of the text and is dropped; an empty piece would make
  // substr throw.
  for (const std::string& line : out) all += line.substr(1);
  EXPECT_NE(all.find("Filling .. done"), std::string::npos) << all;
}

TEST_F(TargetCommandTest, FillArgumentsAreCheckedBeforeAnythingIsWritten) {
  connect("");
  // Both ends must be even for words and longwords, as the odd end 20002011 shows. Start and end
  // in the wrong order, a missing value and an unreadable address are refused too, each with one
  // message and before any progress text.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"FILL 20002010 20002000 1", "First address must be less than second address."},
      {"FILL.W 20002001 20002010 1", "Word and longword access must be on an even address."},
      {"FILL.L 20002000 20002011 1", "Word and longword access must be on an even address."},
      {"FILL 20002000 20002010", kImproperValue},
      {"FILL 20002000 ZZ 1", kImproperValue},
  };
  for (const Case& c : cases) {
    clear(0x20002000, 0x20);
    t.host().clear_output();
    run(c.line);
    EXPECT_EQ(t.output_lines_with(c.message), 1) << c.line;
    EXPECT_EQ(t.output_lines_with("Filling"), 0) << c.line;
    EXPECT_EQ(peek(0x20002000, 0x20), std::vector<std::uint8_t>(0x20, 0)) << c.line;
  }
}

TEST_F(TargetCommandTest, AFillTheTargetRefusesStopsAndSaysSo) {
  connect("");
  clear(kHoleLine - 4, 4);
  // The range runs from 2000803C to 20008047, but the fill stops at the first refused byte,
  // 20008041. The five bytes before it, 2000803C to 20008040, are written and stay written.
  run("FILL " + std::string("2000803C 20008047 66"));
  EXPECT_EQ(t.output_lines_with(" failed - the target refused the write at 20008041."), 1);
  EXPECT_EQ(t.output_lines_with(" done"), 0);
  EXPECT_EQ(peek(kHoleLine - 4, 5), (std::vector<std::uint8_t>{0x66, 0x66, 0x66, 0x66, 0x66}));
}

TEST_F(TargetCommandTest, TheAbortKeyEndsAFill) {
  connect("");
  clear(0x20002000, 0x10);
  // A line from the host while FILL runs is its abort request.
  bool sent = false;
  kv::HostCallbacks callbacks = kv::host_callbacks();
  // A copy of the original callback is kept because the next statement replaces it; the new one
  // still has to pass each line on, or the output checks below would find nothing.
  auto captured = callbacks.log_output;
  callbacks.log_output = [&, captured](const char* text) {
    const bool result = captured(text);
    // The flag is set before VER is sent, so output caused by VER can't send a further command.
    // The match is on the first progress text, which comes before the first write, so the abort
    // leaves the whole range at zero.
    if (!sent && std::string(text).find("Filling .") != std::string::npos) {
      sent = true;
      run("VER");
    }
    return result;
  };
  kv::install_host_callbacks(std::move(callbacks));
  run("FILL 20002000 2000200F 77");
  EXPECT_EQ(t.output_lines_with(" User aborted"), 1);
  EXPECT_EQ(peek(0x20002000, 0x10), std::vector<std::uint8_t>(0x10, 0));
}

TEST_F(TargetCommandTest, VersionWatchdogAndTheRowsThatSayNoSuchCommand) {
  connect("");
  run("VER");
  EXPECT_EQ(t.output_lines_with(kv::command::kVersionLine), 1);
  // Drops the accesses made by the connect, so the empty list below proves that WATCHDOG leaves
  // the target alone while no register address is known.
  t.probe().clear_memory_accesses();
  run("WATCHDOG");
  EXPECT_EQ(t.output_lines_with("No software watchdog control register is known"), 1);
  EXPECT_TRUE(t.probe().memory_accesses().empty());
  for (const char* line : {"SYNCH", "RESET_DELAY", "PCI3"}) {
    t.host().clear_output();
    run(line);
    EXPECT_EQ(t.output_lines_with("No such command."), 1) << line;
  }
}

TEST_F(TargetCommandTest, WatchdogTogglesBitSevenOfAKnownControlByte) {
  connect("");
  // From here on WATCHDOG has an address. The byte goes from 00 to 80 and back to 00, so the
  // second command undoes the first.
  kv::command::set_watchdog_register_address(0x20003000);
  clear(0x20003000, 1);
  run("WATCHDOG");
  EXPECT_EQ(peek(0x20003000, 1)[0], 0x80);
  EXPECT_EQ(t.output_lines_with("Software watchdog enabled."), 1);
  run("WATCHDOG");
  EXPECT_EQ(peek(0x20003000, 1)[0], 0x00);
  EXPECT_EQ(t.output_lines_with("Software watchdog disabled."), 1);
}

TEST_F(TargetCommandTest, ACoreThatCannotBeReachedIsReportedAfterEveryCommandAnEmptyLineToo) {
  connect("");
  t.unplug();
  // An empty line has no work of its own that could fail, so its report has to come from the check
  // that follows each command.
  for (const char* line : {"", "VER", "SERIAL 1 9600 N 8 1"}) {
    // As a failed exchange leaves the core.
    kv::arm::current_core_runtime().processor_state = kv::arm::NotConnected;
    t.host().clear_output();
    run(line);
    EXPECT_EQ(t.output_lines_with("Error communicating to target processor - try a RESET."), 1) << line;
  }
}

}  // namespace
}  // namespace enginetest
