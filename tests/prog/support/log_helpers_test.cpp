// The debug log file's opening lines, its re-opening under a timed name, the
// depth step without a line and the zero-terminated text.
#include <string>
#include <vector>

#include "kv/prog/support/log_helpers.h"
#include "kv/trace_log.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

// Splits the unscrambled log at each CR LF. Empty lines are kept, but text after the last CR LF is
// dropped: "a\r\n\r\nb" gives "a" and "".
std::vector<std::string> file_lines(const std::string& path) {
  const std::string text = kv::unscramble_log(kv::testing::read_file(path));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class LogHelpersTest : public SupportTest {
 protected:
  // The log is closed here, before the base class destroys the temporary folder that holds its
  // files.
  ~LogHelpersTest() override { kv::close_debug_log(); }
};

TEST_F(LogHelpersTest, AReopenedLogEndsTheOldFileAndStartsTheTimedOneWithItsHeader) {
  // The command line is set before any file is opened, because the header repeats it. The port's
  // value is masked there: -port=21 becomes -port=*.
  kv::set_log_command_line({"/opt/ide/ide", "-port=21", "-v"});
  const std::string first = folder.file("first.out");
  kv::open_debug_log_file(first);
  // Entering raises the depth to 1, which puts five spaces before "inside". The new file's header
  // must still come out without an indent.
  kv::debug_log_enter("deep");
  kv::prog::debug_log_text("inside");
  const std::string timed = folder.file("gdbserverdebug-" + kv::prog::time_stamp_for_file_name() + ".out");
  kv::open_debug_log_file(timed);
  // A null text is logged as an empty line, the third line of the new file.
  kv::prog::debug_log_text(nullptr);
  kv::close_debug_log();

  const std::vector<std::string> old_lines = file_lines(first);
  ASSERT_FALSE(old_lines.empty());
  EXPECT_EQ(old_lines.back(), "     Opening new debug file = " + timed);
  EXPECT_EQ(old_lines[old_lines.size() - 2], "     inside");
  const std::vector<std::string> new_lines = file_lines(timed);
  ASSERT_EQ(new_lines.size(), 3u);
  EXPECT_EQ(new_lines[0], "CMDLINE = /opt/ide/ide -port=* -v") << "at depth 0";
  EXPECT_EQ(new_lines[1].rfind("Paramstr(0) = /", 0), 0u) << new_lines[1];
  EXPECT_EQ(new_lines[2], "");
}

TEST_F(LogHelpersTest, TheDepthStepsOnlyWhileTheLogIsActive) {
  // The fixture's constructor has attached the callback, so it is detached first to make the log
  // inactive.
  kv::detach_debug_output();
  ASSERT_FALSE(kv::debug_log_active());
  kv::debug_log_indent();
  EXPECT_EQ(kv::debug_log_depth(), 0) << "neither a file nor a callback";
  log.attach();
  kv::debug_log_indent();
  EXPECT_EQ(kv::debug_log_depth(), 1);
  kv::prog::debug_log_text("one level in");
  EXPECT_TRUE(logged("one level in"));
  EXPECT_EQ(log.lines().back().rfind("     ", 0), 0u) << "no line of its own, but the indent";
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace prog_support_test
