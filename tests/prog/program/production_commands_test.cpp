// PS and the user functions over the memory target: the serial number
// programmed and the file advanced, and a user function's parameters, its
// routine's inputs and its result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kv/prog/algo/argument_readers.h"
#include "kv/prog/file_commands.h"
#include "kv/prog/program/serial_number_command.h"
#include "kv/prog/program/user_function_commands.h"
#include "program_fixture.h"

namespace prog_program_test {
namespace {

// Runs PS and a user-defined command XA through the engine's command handlers against an in-memory
// flash. The PS tests write a one-line serial file, choose it with CS, run PS, then compare the
// module's bytes with what the file holds afterwards. The XA tests first put the function's
// parameters and routine number into the loaded algorithm and define the command, because its
// checks read them from there. Algorithm, chosen file and command table are engine-wide state,
// which the set-up and tear-down code has to restore between tests.
class ProductionCommands : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // The base set-up activates the program and erase commands but neither of these two, so they
    // are switched on here.
    for (std::uint16_t command : {kCS, kPS}) set_command_active(command, true);
    // The test's name is part of the folder, which keeps one test from finding another's part.ser.
    folder = std::filesystem::temp_directory_path() /
             ("production_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The chosen file name lives in the engine, not in the fixture, so it is dropped before its
    // file disappears.
    forget_serial_file();
    std::filesystem::remove_all(folder);
  }

  std::string serial_file(const std::string& line) {
    const std::string file = (folder / "part.ser").string();
    // The temporary stream is destroyed at the end of this statement, so the line is flushed and
    // the file closed before CS opens it. A second call in the same test replaces the earlier
    // line.
    std::ofstream(file) << line << "\r\n";
    return file;
  }
  static std::string contents(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Takes user addresses and reads the target at module addresses: with the default layout,
  // 0x10102 is read at 0x102.
  std::string module_bytes(std::uint32_t user, std::size_t count) const {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(target.byte(module_address(user + i)));
    return bytes;
  }

  std::filesystem::path folder;
};

TEST_F(ProductionCommands, PsProgramsTheNumberAndLeavesTheNextOneInTheFile) {
  struct Case {
    const char* order;
    const char* programmed;
  };
  // Without an order letter 0009 is programmed as it reads; with L the last digit goes to the
  // lowest address, giving 9000.
  for (const Case& c : {Case{"", "0009"}, Case{"L", "9000"}}) {
    SCOPED_TRACE(c.programmed);
    const std::string file = serial_file(std::string("0400010102393030393030393030393930") + c.order);
    ASSERT_EQ(run("CS " + file), 0);
    target.clear();
    EXPECT_EQ(run("PS"), 0);
    EXPECT_EQ(module_bytes(0x10102, 4), c.programmed);
    EXPECT_TRUE(shown("Programming serial number 0009 at address $00010102"));
    EXPECT_TRUE(shown(" Success."));
    // The part received 0009 while the file already holds 0010: in the third group of three bytes
    // the middle one goes from 30 to 31, and in the fourth from 39 to 30. The order letter is
    // kept.
    EXPECT_EQ(contents(file), std::string("0400010102393030393030393130393030") + c.order + "\r\n");
    EXPECT_EQ(serial_number_state()->display_text(), "0010");
    EXPECT_EQ(run("PS"), 0);
    // The second PS needs no new CS and takes the advanced number: 0010, or 0100 with its digits
    // reversed. An empty order string has the terminating zero as its first character, which
    // selects the plain form.
    EXPECT_EQ(module_bytes(0x10102, 4), c.order[0] ? "0100" : "0010");
  }
}

TEST_F(ProductionCommands, PsRefusesANumberThatCannotAdvanceBeforeProgramming) {
  // Both digits stand at 9, so 99 has no successor in two digits.
  const std::string line = "0200010100393930393930";
  const std::string file = serial_file(line);
  ASSERT_EQ(run("CS " + file), 0);
  EXPECT_EQ(run("PS"), kSerialNumberOverflow);
  EXPECT_TRUE(shown("Error - Can NOT update Serial Number."));
  EXPECT_TRUE(target.programmed.empty()) << "no part gets a number that the file cannot move past";
  EXPECT_EQ(contents(file), line + "\r\n");
}

TEST_F(ProductionCommands, AFailedReadBackKeepsTheNumberForTheNextPart) {
  // Outside the module: the pipeline drops the bytes, so the read-back differs.
  const std::string line = "0100030000393030";
  const std::string file = serial_file(line);
  ASSERT_EQ(run("CS " + file), 0);
  EXPECT_EQ(run("PS"), program::kSerialReadBackFailed);
  EXPECT_TRUE(shown(" Failed."));
  // The file still holds the old line after the failed read-back, so the next PS would use the
  // same number.
  EXPECT_EQ(contents(file), line + "\r\n");
}

TEST_F(ProductionCommands, PsWithoutAChosenFileDoesNothingAndABrokenFileIsAnError) {
  EXPECT_EQ(run("PS"), 0);
  EXPECT_TRUE(target.programmed.empty());
  const std::string file = serial_file("0100010100393030");
  ASSERT_EQ(run("CS " + file), 0);
  // The file is damaged after CS accepted it. PS still notices, which shows that it reads the file
  // again instead of relying on what CS read.
  std::ofstream(file) << "01zz\r\n";
  EXPECT_EQ(run("PS"), kSerialFileUnreadable);
  EXPECT_TRUE(shown("Error reading Serial File " + file));
  // The failure also drops the choice, so a new CS is needed before a number can be programmed.
  EXPECT_FALSE(serial_file_name());
  EXPECT_TRUE(target.programmed.empty());
}

// A user function whose routine is the memory target's blank check: it
// succeeds on erased flash and reports the first byte that is not.
class UserFunctions : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // The first member is the position of the word on the command line, the last two are the
    // inclusive bounds. A default parameter takes no word.
    define(UserFunctionParameter{1, {}, 0x10, 0x20}, UserFunctionParameter{}, UserFunctionParameter{});
  }

  // Can be called again within a test to replace the parameters; it overwrites function 0 and
  // defines XA anew.
  void define(UserFunctionParameter first, UserFunctionParameter second, UserFunctionParameter third) {
    user_function_record& f = loaded_algorithm().user_functions.functions[0];
    f.parameters = {first, second, third};
    loaded_algorithm().user_functions.count = 1;
    // Slots count from 1 and the table from 0, hence the subtraction.
    loaded_algorithm().module.routine_table[kFirstUserSlot - 1] = FlashMemoryTarget::kBlankCheckRoutine;
    loaded_algorithm().module.stack_pointer = 0x20003FF0;
    define_user_function(kFirstUserSlot, "XA", "XA check", true);
  }
  void erase_module() {
    // Store takes module addresses, and counting from 0 fits because the default layout starts the
    // module at 0. Without this the blank check would meet the target's marker bytes and fail.
    for (std::uint32_t a = 0; a < loaded_algorithm().module.module_size; ++a) target.store(a, 0xFF);
  }
};

TEST_F(UserFunctions, ParametersAreCheckedAgainstTheirInclusiveRanges) {
  struct Case {
    const char* line;
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"XA 10", 0, "Done."},
      {"XA 20 ; the high bound", 0, "Done."},
      {"XA 15 99", 0, "Done."},
      {"XA F", program::kUserParameterOutOfRange,
       "User parameter 1 is not in the range 00000010 to 00000020."},
      {"XA 21", program::kUserParameterOutOfRange,
       "User parameter 1 is not in the range 00000010 to 00000020."},
      {"XA zz", kBadParameter, ""},
  };
  erase_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Output and the started routine outlast a command, so both are reset or a row could pass on
    // its predecessor's result.
    sandbox.host.clear_output();
    target.started = 0;
    EXPECT_EQ(run(c.line), c.code);
    // An empty text is found in any line, so for XA zz this asks just that something was printed.
    EXPECT_TRUE(shown(c.text));
    EXPECT_EQ(target.started == FlashMemoryTarget::kBlankCheckRoutine, c.code == 0)
        << "runs only when accepted";
  }
}

TEST_F(UserFunctions, TheRoutineGetsTheModuleTheBufferAndTheUsedParameters) {
  define(UserFunctionParameter{1, {}, 0, 0xFFFFFFFF}, UserFunctionParameter{},
         UserFunctionParameter{2, {}, 5, 9});
  erase_module();
  // A marker set before the run, so that a write to this register would show afterwards.
  target.registers[7] = 0xABCD;
  EXPECT_EQ(run("XA 12345678 7"), 0) << "the second word goes to the third parameter, the second is unused";
  EXPECT_EQ(target.registers[4], 0x12345678u);
  EXPECT_EQ(target.registers[6], 7u);
  EXPECT_EQ(target.registers[7], 0xABCDu) << "an unused parameter's register is left alone";
  EXPECT_EQ(target.registers[3], kBuffer);
  EXPECT_EQ(target.registers[13], 0x20003FF0u);

  // The range check covers unused parameters too. Position 0 takes no word and leaves the value 0,
  // which fails against 1..2.
  define(UserFunctionParameter{1, {}, 0, 0xFFFFFFFF}, UserFunctionParameter{0, {}, 1, 2},
         UserFunctionParameter{});
  EXPECT_EQ(run("XA 1"), program::kUserParameterOutOfRange) << "an unused parameter is 0, outside 1..2";
  EXPECT_TRUE(shown("User parameter 2 is not in the range 00000001 to 00000002."));
}

TEST_F(UserFunctions, ARoutineThatReportsAFailureEndsWith31) {
  // One byte that is not FF makes the blank check report a failure.
  target.store(0x20, 0x00);
  EXPECT_EQ(run("XA 10"), program::kUserFunctionFailed);
  EXPECT_TRUE(shown("Started."));
  EXPECT_TRUE(shown("Error reported from part."));
}

TEST_F(UserFunctions, StopOnUseGivesUpTheModuleWithoutWaiting) {
  // The fixture fills in the module record without running CM, so the flag is set by hand;
  // otherwise its clearing could not be seen.
  loaded_algorithm().module.module_selected = true;
  loaded_algorithm().user_functions.functions[0].stop_on_use = true;
  loaded_algorithm().user_functions.functions[0].reset_on_use = true;
  // The same byte makes XA fail in the test above; here the command ends with 0 because the result
  // is not collected.
  target.store(0x20, 0x00);
  EXPECT_EQ(run("XA 10"), 0) << "the routine's result is not waited for";
  EXPECT_TRUE(shown("Done."));
  EXPECT_FALSE(loaded_algorithm().module.module_selected);
  EXPECT_FALSE(command_active(kCM));
  EXPECT_FALSE(command_active(kSS));
}

}  // namespace
}  // namespace prog_program_test
