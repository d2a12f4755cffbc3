// The user's log file beside the status output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/engine/user_log_file.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

using namespace kv::engine;

class UserLogFileTest : public ::testing::Test {
 protected:
  // The capturing host must be in place before a test writes its first status line, or that output
  // would be missing from the list compared later.
  UserLogFileTest() { sandbox.host.install(); }
  std::string log() const { return kv::testing::read_file(path); }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  // Members are initialised in the order of declaration, so path has to stay below dir.
  std::string path = dir.file("user.log");
};

TEST_F(UserLogFileTest, StatusOutputGoesToTheFileWithoutCodes1To3AndToTheHostPrintable) {
  ASSERT_EQ(open_user_log_file(path, LogFileMode::replace), "");
  EXPECT_TRUE(kv::gui_status().logfile_open());
  // The literal is split because a hex escape takes in as many hex digits as follow: b and d would
  // otherwise become part of the escapes before them.
  kv::write_status_line(
      "a\x01"
      "b\tc\xC8"
      "d");
  // A text that starts with a backspace goes to the host only, where the backspace turns into a
  // space; the file gets none of it.
  kv::write_status_text("\bx");
  kv::write_status_text("open ");
  kv::write_status_line("end");
  // The log is still open here, so written text has to reach the file without waiting for the
  // close.
  EXPECT_EQ(log(),
            "ab\tc\xC8"
            "d\nopen end\n");
  // The host gets a space for code 1, the tab and the byte C8, while the file keeps the last two.
  const std::vector<std::string> host{"Ua b c d\n", "U x", "Uopen ", "Uend\n"};
  EXPECT_EQ(sandbox.host.output(), host);
}

TEST_F(UserLogFileTest, AppendKeepsWhatWasThereAndReplaceDoesNot) {
  dir.write_file("user.log", "earlier\n");
  ASSERT_EQ(open_user_log_file(path, LogFileMode::append), "");
  kv::write_status_line("later");
  EXPECT_EQ(close_user_log_file(), "");
  EXPECT_EQ(log(), "earlier\nlater\n");
  ASSERT_EQ(open_user_log_file(path, LogFileMode::replace), "");
  kv::write_status_line("only");
  close_user_log_file();
  kv::write_status_line("after the close");
  EXPECT_EQ(log(), "only\n");
  EXPECT_FALSE(user_log_file_open());
}

TEST_F(UserLogFileTest, AFileThatCannotBeOpenedGivesTheReasonAndStaysClosed) {
  // An empty result means success, so a non-empty one is the reason for the failure.
  EXPECT_NE(open_user_log_file(dir.file("no/such/folder/user.log"), LogFileMode::replace), "");
  EXPECT_FALSE(user_log_file_open());
  EXPECT_FALSE(kv::gui_status().logfile_open());
}

// A full disk closes the log; the text still reaches the host.
TEST_F(UserLogFileTest, AWriteErrorClosesTheLogAndSaysSo) {
  // On Linux this device opens normally and then fails writes as a full disk would.
  ASSERT_EQ(open_user_log_file("/dev/full", LogFileMode::replace), "");
  kv::write_status_line("lost");
  EXPECT_FALSE(user_log_file_open());
  // The file is tried first, so the notice, on a line of its own, arrives ahead of the text that
  // caused it.
  const std::vector<std::string> host{"U\n", "UError in Logfile - Closing\n", "Ulost\n"};
  EXPECT_EQ(sandbox.host.output(), host);
}

TEST_F(UserLogFileTest, SnapshotLinesAreFramedTo80CharactersInTheFileOnly) {
  log_snapshot_line("nothing open");
  ASSERT_EQ(open_user_log_file(path, LogFileMode::replace), "");
  // 78 characters plus a star on either side make 80. A shorter line is padded, 5 + 73 = 78, and
  // the 90 characters are cut to 78.
  log_snapshot_line(std::string(78, '*'));
  log_snapshot_line("short");
  log_snapshot_line(std::string(90, 'y'));
  close_user_log_file();
  const std::string expected =
      std::string(80, '*') + "\n*short" + std::string(73, ' ') + "*\n*" + std::string(78, 'y') + "*\n";
  EXPECT_EQ(log(), expected);
  EXPECT_TRUE(sandbox.host.output().empty());
}

}  // namespace
