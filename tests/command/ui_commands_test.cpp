// The UI commands that need no target: EVAL and its traps, SYMBOL and
// WHEREIS, SOURCEPATH, the log file with a dialog that always refuses,
// SNAPSHOT, SHOWPOPUP, BELL, _FINDVAR, TEST and DEBUGINT's trace file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/engine/user_log_file.h"
#include "kv/gui_decl.h"
#include "kv/host_settings.h"
#include "kv/testing/temp_dir.h"
#include "kv/unit_state.h"

namespace commandtest {
namespace {

using kv::testing::read_file;

// Checks commands that answer with text or change the host's state without a target. A line goes
// through output_of or only_text_of, which clear the collected texts first, so that the result is
// what this line alone wrote. Symbols, source paths and the open log file live on between lines,
// and the tests build on that: one line stores a name or opens a log, a later one reads or closes
// it. Files are read back from the temporary folder to see what reached the disk.
class UiCommandTest : public CommandTest {
 protected:
  // The texts the line writes.
  std::vector<std::string> output_of(const std::string& line) {
    sandbox.host.clear_output();
    // An unknown word writes nothing either, so without this check a misspelt command would pass
    // as a silent one.
    EXPECT_NE(run(line), -1) << line;
    return texts();
  }
  // For none or several texts it returns their count in brackets, which equals no expected line
  // and shows the number in the failure.
  std::string only_text_of(const std::string& line) {
    const std::vector<std::string> all = output_of(line);
    return all.size() == 1 ? all[0] : "(" + std::to_string(all.size()) + " texts)";
  }
};

struct EvalCase {
  const char* line;
  const char* shown;
};

TEST_F(UiCommandTest, EvalShowsOneOperationInFourRadixesAndRefusesWhatWouldTrap) {
  // Numbers are hexadecimal, so 41 is 65 and is shown with its character. Negative results show
  // their low 16 bits: FFFFH for -1, and 0000H for 7FFFFFFF+1, where the decimal figure tells the
  // value. 10000*10000 is 2 to the 32nd and wraps to 0. Both refused divisions would trap on
  // common processors.
  const EvalCase cases[] = {
      {"EVAL 2+3", "0005H 5T 000005O 0000000000000101Q "},
      {"EVAL 41", "0041H 65T 000101O 0000000001000001Q  \"A\""},
      {"EVAL -1", "FFFFH -1T 177777O 1111111111111111Q "},
      {"EVAL 7-9", "FFFEH -2T 177776O 1111111111111110Q "},
      {"EVAL -8/2", "FFFCH -4T 177774O 1111111111111100Q "},
      {"EVAL FFFFFFF0 / -2", "0008H 8T 000010O 0000000000001000Q "},
      {"EVAL 6&3", "0002H 2T 000002O 0000000000000010Q "},
      {"EVAL 6^3", "0007H 7T 000007O 0000000000000111Q "},
      {"EVAL 10000*10000", "0000H 0T 000000O 0000000000000000Q "},
      {"EVAL FFFF+1", "00010000H 65536T 000000200000O 00000000000000010000000000000000Q "},
      {"EVAL 7FFFFFFF+1", "0000H -2147483648T 000000O 0000000000000000Q "},
      {"EVAL 10/0", "Division by 0 not allowed."},
      {"EVAL 80000000/-1", "Division overflow: the quotient of 80000000 / -1 does not fit in 32 bits."},
      {"EVAL 3 % 2", "Unknown operation attempted."},
      {"EVAL 2+zz", "Third parameter unrecognizable or invalid."},
      {"EVAL zz", "Unrecognizable or improper parameter value."},
      {"EVAL 1 2 3 4", "Unknown operation attempted."},
      {"EVAL 1 22 3", "Second parameter unrecognizable or invalid."},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(only_text_of(c.line), c.shown) << c.line;
}

TEST_F(UiCommandTest, SymbolStoresNewNamesUpperCaseAndKeepsExistingValues) {
  EXPECT_EQ(output_of("SYMBOL"), std::vector<std::string>{"No symbols currently defined."});
  EXPECT_TRUE(output_of("SYMBOL speed 100").empty());
  EXPECT_EQ(only_text_of("WHEREIS 100"), "00000100 = SPEED");
  // The name is found in lower case too, and its value is hexadecimal: 100 + 1 is 101, decimal
  // 257.
  EXPECT_EQ(only_text_of("EVAL speed+1"), "0101H 257T 000401O 0000000100000001Q ");
  EXPECT_EQ(only_text_of("SYMBOL SPEED 200"), "Cannot change value of pre-existing symbol.");
  // Giving a symbol the value it already has is no error; a different value is refused.
  EXPECT_TRUE(output_of("SYMBOL SPEED 100").empty());
  // A name made of hexadecimal digits alone could not be told from a number in an expression.
  const char* hex_like = "Symbol name illegal - may be interpreted as a hex number.";
  EXPECT_EQ(only_text_of("SYMBOL BEEF 1"), hex_like);
  EXPECT_EQ(only_text_of("SYMBOL abc 5"), hex_like);
  EXPECT_EQ(only_text_of("SYMBOL limit zz"), "Unrecognizable or improper parameter value.");
  EXPECT_EQ(only_text_of("WHEREIS 100 200"), "Too many parameters. See HELP.");
  // No symbol has this value, so the number stands for itself; the nearby SPEED at 100 is not
  // offered.
  EXPECT_EQ(only_text_of("WHEREIS 104"), "00000104 = 00000104");
  EXPECT_NE(output_of("SYMBOL").front().find("SPEED"), std::string::npos);
  EXPECT_TRUE(output_of("CLEARSYMBOL").empty());
  EXPECT_EQ(only_text_of("SYMBOL"), "No symbols currently defined.");
}

TEST_F(UiCommandTest, SourcePathAddsEachTrimmedFolderOnceAndListsThem) {
  // The semicolons separate folders here and start no comment. Blank pieces and a closing slash
  // are dropped, and a and A count as one folder. The list reads a, b although b came first.
  output_of("SOURCEPATH b/ ; a;A; ;b");
  EXPECT_EQ(kv::source_paths(), (std::vector<std::string>{"a", "b"}));
  const std::vector<std::string> shown = output_of("SOURCEPATH");
  // The three comparisons below count from the end, so fewer than three texts would read before
  // the start.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[shown.size() - 3], "List of source paths: ");
  EXPECT_EQ(shown[shown.size() - 2], "a");
  EXPECT_EQ(shown.back(), "b");
}

class LogFileTest : public UiCommandTest {
 protected:
  // Gives the path and creates nothing; the file exists once a test or a command has written it.
  std::string log() const { return dir.file("session.log"); }
};

TEST_F(LogFileTest, ANamedFileOpensAndClosesAndWithoutANameTheRefusingDialogCancels) {
  // Without a name the command asks the dialog, which refuses, and the log stays closed.
  EXPECT_EQ(only_text_of("LOGFILE"), "Logfile command canceled. File not open.");
  EXPECT_EQ(only_text_of("SNAPSHOT"), "SNAPSHOT Aborted : A logfile is not currently open.");
  EXPECT_EQ(only_text_of("LOGFILE " + log()), "Opening log file " + log());
  output_of("REM into the log");
  output_of("SNAPSHOT");
  EXPECT_EQ(only_text_of("LF"), "Log file closed.");
  const std::string text = read_file(log());
  EXPECT_NE(text.find("Opening log file " + log() + "\n"), std::string::npos);
  EXPECT_NE(text.find("REM into the log"), std::string::npos);
  // The row of 78 stars is what SNAPSHOT leaves in the log.
  EXPECT_NE(text.find(std::string(78, '*')), std::string::npos);
  // The closing message goes to the host alone, because it is written after the log has been
  // closed.
  EXPECT_EQ(text.find("Log file closed."), std::string::npos);
}

TEST_F(LogFileTest, AnExistingFileIsAppendedToOrReplacedOnlyWhenTheModeSaysSo) {
  dir.write_file("session.log", "kept\n");
  // For an existing file without a mode the dialog decides, and its refusal has to leave the
  // content alone.
  EXPECT_EQ(only_text_of("LOGFILE " + log()), "Logfile command canceled. File not open.");
  EXPECT_EQ(read_file(log()), "kept\n");
  EXPECT_EQ(only_text_of("LOGFILE " + log() + " a"), "Appending to log file " + log());
  output_of("LOGFILE");
  // Searching backwards from position 0 tests how the text starts: the message follows the kept
  // line directly.
  EXPECT_EQ(read_file(log()).rfind("kept\nAppending to log file ", 0), 0u);
  EXPECT_EQ(only_text_of("_LFR " + log()), "Opening log file " + log());
  output_of("LOGFILE");
  // Compares the whole file, so nothing of the former content may remain after _LFR.
  EXPECT_EQ(read_file(log()), "Opening log file " + log() + "\n");
}

TEST_F(LogFileTest, ALinkInThePlaceOfTheLogIsNotFollowed) {
  const std::string target = dir.write_file("someone-elses.txt", "theirs\n");
  // The link leads to a real file, so a command that followed it would replace that content.
  std::filesystem::create_symlink(target, log());
  EXPECT_EQ(only_text_of("_LFR " + log()), "File Error : the file is a link");
  EXPECT_FALSE(kv::engine::user_log_file_open());
  EXPECT_EQ(read_file(target), "theirs\n");
  EXPECT_EQ(only_text_of("LOGFILE " + dir.path()), "File Error : Is a directory");
  const std::string fifo = dir.file("planted.fifo");
  // Opening a FIFO for writing can block until a reader comes; here the command has to return with
  // an error instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(only_text_of("_LFR " + fifo).rfind("File Error : ", 0), 0u);
  EXPECT_FALSE(kv::engine::user_log_file_open());
}

TEST_F(UiCommandTest, TheQuietCommandsRunAndReportOnlyTheirErrors) {
  EXPECT_TRUE(output_of("SHOWPOPUP Hello there").empty());
  EXPECT_TRUE(output_of("BELL").empty());
  EXPECT_TRUE(output_of("BELL 3").empty());
  EXPECT_EQ(only_text_of("BELL zz"), "Unrecognizable or improper parameter value.");
  EXPECT_EQ(only_text_of("TEST"), "Source Path = " + kv::working_folder().str());
  EXPECT_EQ(only_text_of("_FINDVAR zz"), "FALSE. Failure evaluating symbol.");
  // A plain number evaluates, so it counts as found although no such symbol exists.
  EXPECT_EQ(only_text_of("__FINDVAR 10"), "TRUE. Symbol has evaluated.");
}

TEST_F(UiCommandTest, DebugIntWritesItsTraceFileButNeverThroughALink) {
  const std::string support = dir.make_dir("support") + "/";
  // DEBUGINT puts its trace into the support folder. Both assertions stop the test before it could
  // write into another folder.
  ASSERT_TRUE(kv::set_support_folder_override(support));
  ASSERT_EQ(kv::get_support_folder().str(), support);
  const std::string trace = support + "ieee695.dat";
  const std::string target = dir.write_file("someone-elses.txt", "theirs\n");
  std::filesystem::create_symlink(target, trace);
  const std::vector<std::string> shown = output_of("DEBUGINT");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("not written"), std::string::npos);
  EXPECT_EQ(read_file(target), "theirs\n");

  // Removing the link clears the way, so the next call creates a file of its own under the same
  // name.
  std::filesystem::remove(trace);
  EXPECT_TRUE(output_of("DEBUGINT").empty());
  EXPECT_EQ(read_file(trace), "");
  // The library's end closes the trace with its last line.
  kv::reset_all_units();
  EXPECT_NE(read_file(trace).find("]    Done.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace commandtest
