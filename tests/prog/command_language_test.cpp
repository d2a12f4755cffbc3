// The command language as prog_execute_command runs it: which slot a line
// selects, its result and what the user sees, with no algorithm loaded.
#include <gtest/gtest.h>

#include <string>

#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/session_state.h"
#include "prog_fixture.h"

namespace prog_test {
namespace {

using kv::prog::command_active;
using kv::prog::command_menu;
using kv::prog::current_command;
using kv::prog::kCommandSlots;

struct LineCase {
  const char* line;
  std::uint16_t slot;  // the command the line runs, 0 for none (or an inactive one)
  std::int32_t result;
  const char* status;  // a text the host's status output shows
};

const std::string kInactive = "Command is inactive for this .ARP file.";

// An alias of the shared fixture, so these tests carry their own suite name.
class CommandLanguage : public ProgFrame {};

TEST_F(CommandLanguage, EachLineSelectsItsSlotAndGivesItsResult) {
  // A code is two letters followed by a blank or the end of the line, so BMX and B are remarks
  // that give 0, not errors. A parameter without a value is replaced by nothing and the original
  // line is shown behind the result, but %PARAMX is left as it stands. DE five keeps slot 25 even
  // though it fails with 44: the slot is chosen before its argument is read.
  const LineCase cases[] = {
      {"HE", 0, 33, kInactive.c_str()},
      {"QU", 17, 0, "CMD>QU"},
      {"PM", 0, 33, kInactive.c_str()},
      {"PM ; program it all", 0, 33, "CMD>PM ; program it all"},
      {"bm", 0, 33, "CMD>bm"},
      {"BMX", 0, 0, "REM>BMX"},
      {"B", 0, 0, "REM>B"},
      {"", 0, 0, "REM>"},
      {"uc 1 2", 0, 0, "REM>uc 1 2"},
      {"!}", 0, 33, kInactive.c_str()},
      {"\tqu", 17, 0, "CMD> qu"},
      {"QU %PARAM3 x", 17, 0, "CMD>QU  x   ; [Script Line = QU %PARAM3 x]"},
      {"QU /param1", 17, 0, "CMD>QU    ; [Script Line = QU /param1]"},
      {"BMX %PARAMX", 0, 0, "REM>BMX %PARAMX"},
      {"DE 5", 25, 0, "Done."},
      {"DE five", 25, 44, "Error specifying decimal delay in milliseconds."},
      {"CM /tmp/kv.arp", 9, 33, "Command CM is not available in this build of the library."},
      {"GO", 31, 33, "Command GO is not available in this build of the library."},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The output is emptied for each line, so a text left by an earlier row cannot satisfy the
    // check below.
    sandbox.host.clear_output();
    EXPECT_EQ(execute(c.line), c.result);
    EXPECT_EQ(recorded_error(), c.result);
    EXPECT_EQ(current_command(), c.slot);
    // The text reaches the host with a leading U, which the table leaves out.
    EXPECT_TRUE(host_output_contains(std::string("U") + c.status)) << host_output();
    // Without this a row expecting 0 could find the code of the row before it in the record.
    clear_error();
  }
}

TEST_F(CommandLanguage, TheCodeWordIsUpperCasedBeforeTheLookUp) {
  RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use(handlers);
  // Slot 1 has to be activated by hand, since bm gives 33 as an inactive command when no algorithm
  // is loaded.
  kv::prog::set_command_active(1, true);
  EXPECT_EQ(execute("  bm   ; blank?"), 0);
  EXPECT_EQ(handlers.commands, std::vector<std::uint16_t>{1});
  EXPECT_EQ(current_command(), 1);
}

TEST_F(CommandLanguage, ALineOverTheLimitIsCutBeforeParsing) {
  EXPECT_EQ(execute("X" + std::string(300, 'y')), 0);
  // The input has 301 characters and 255 are kept: the X and 254 of the 300 y. What remains has no
  // two-letter code followed by a blank, so it counts as a remark and gives 0.
  EXPECT_EQ(kv::prog::parse_line().view(), "X" + std::string(254, 'y'));
  EXPECT_EQ(current_command(), 0);
}

TEST_F(CommandLanguage, ACommentAfterTheCodeIsNoParameter) {
  EXPECT_EQ(execute("QU   ; back to the debugger"), 0);
  // The blanks in front of the semicolon go with the comment, so nothing is left that could be
  // taken for a parameter.
  EXPECT_EQ(kv::prog::parse_line().view(), "QU");
}

TEST_F(CommandLanguage, AWaitLineRunsNothingAndLeavesTheRecordAlone) {
  // A marker value: a result of 0 alone would not show whether the line had written 0 to the
  // record.
  record.field_283 = 77;
  // The whole word wait is accepted here in either case, although a longer word such as BMX is
  // otherwise a remark.
  for (const char* line : {"wait 5", "WA     ; Wait for user to acknowledge error", "Wa"}) {
    sandbox.host.clear_output();
    EXPECT_EQ(execute(line), 0) << line;
    EXPECT_EQ(recorded_error(), 77) << line;
    EXPECT_TRUE(sandbox.host.output().empty()) << host_output();
  }
}

TEST_F(CommandLanguage, ResetWithoutAnAlgorithmLeavesOnlyTheCommandsThatNeedNone) {
  EXPECT_EQ(execute("RE"), 0);
  EXPECT_EQ(current_command(), 18);
  EXPECT_TRUE(host_output_contains("No programming algorithm can be initialised"));
  EXPECT_FALSE(command_active(9));
  EXPECT_FALSE(command_active(14));
  // CM gives 33 both when it is inactive and when the build lacks it. The text checked next tells
  // the two apart, and here it has to be the inactive one.
  EXPECT_EQ(execute("CM /tmp/kv.arp"), 33);
  EXPECT_TRUE(host_output_contains(std::string("U") + kInactive));
}

TEST_F(CommandLanguage, ResetWithAnAlgorithmSelectsChooseModule) {
  RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use(handlers);
  // Slot 8 is inactive by default, so switching it on first makes the return to the defaults
  // visible.
  kv::prog::set_command_active(8, true);
  EXPECT_EQ(execute("re"), 0);
  // The line selected slot 18, but with handlers present the reset goes on to slot 9, the one CM
  // uses.
  EXPECT_EQ(current_command(), 9);
  EXPECT_EQ(handlers.drops, 1);
  EXPECT_FALSE(command_active(8)) << "the table is back to its defaults";
  EXPECT_TRUE(command_active(9));
}

TEST_F(CommandLanguage, AUserFunctionCodeIsFoundOnlyOnceDefined) {
  RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use(handlers);
  // Before its definition XF is an unknown code, so the line is a remark: it gives 0 and no
  // handler is called. The later comparison with a single entry of 19 relies on that.
  EXPECT_EQ(execute("XF 10"), 0);
  kv::prog::define_user_function(19, "XF", "Fill Flash Sector", true);
  EXPECT_EQ(execute("xf 10"), 0);
  EXPECT_EQ(handlers.commands, std::vector<std::uint16_t>{19});
  // Help texts have a fixed width of 25: two blanks, the 17 characters of the name and six blanks
  // of padding.
  EXPECT_EQ(kv::prog::command_help_text(19).view(), "  Fill Flash Sector      ");
  // A user code equal to a built-in one is never reached: the built-in comes first.
  kv::prog::define_user_function(20, "QU", "Quit Twice", true);
  EXPECT_EQ(execute("QU"), 0);
  // The list still holds the one earlier call, so slot 20 was not run for QU.
  EXPECT_EQ(handlers.commands, std::vector<std::uint16_t>{19});
}

TEST_F(CommandLanguage, TheMenuListsGroupsZeroToSixUnderTheirHeadings) {
  const auto& menu = command_menu();
  // 49 rows are 7 headings and 42 commands. It is asserted because front() and menu[1] need the
  // rows to exist.
  ASSERT_EQ(menu.size(), 49u);
  EXPECT_EQ(menu.front().text.view(), "Configuration and Display Commands");
  EXPECT_EQ(menu.front().command, 69);
  int headings = 0;
  for (const auto& row : menu) {
    // The number 69 marks a heading row; it lies above the highest listed command, 43, and must
    // not be looked up as a slot.
    if (row.command == 69) {
      ++headings;
      continue;
    }
    EXPECT_NE(row.command, 25) << "DE is not listed";
    EXPECT_LE(row.command, 43);
    EXPECT_EQ(row.active, command_active(row.command));
  }
  EXPECT_EQ(headings, 7);
  EXPECT_EQ(menu[1].text.view(), "  CM Choose module .ARP  ");
  // A slot past the end gives a blank text of the usual width instead of an error.
  EXPECT_EQ(kv::prog::command_help_text(kCommandSlots + 1).view(), std::string(25, ' '));
}

}  // namespace
}  // namespace prog_test
