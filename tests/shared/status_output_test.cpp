/*
 * Follows a status text to the host, to an optional log file and to the trace log. The fixture
 * installs a recording host and a RecordingLogFile; the file takes part once logfile_open is set.
 * The host receives "U" and the text with unprintable characters as blanks, while the file gets a
 * differently filtered text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::testing::SharedSandbox;
using Lines = std::vector<std::string>;

class RecordingLogFile : public kv::StatusLogFile {
 public:
  bool write(std::string_view text, bool line_end) override {
    if (fail) return false;
    // The bar marks a write that ended a line, so "part" and "part|" can be told apart.
    written.push_back(std::string(text) + (line_end ? "|" : ""));
    return true;
  }
  void close() noexcept override { closed = true; }
  Lines written;
  bool fail = false;
  bool closed = false;
};

class StatusOutput : public ::testing::Test {
 protected:
  StatusOutput() {
    sandbox.host.install();
    kv::set_status_log_file(&log_file);
  }
  SharedSandbox sandbox;
  RecordingLogFile log_file;
};

TEST_F(StatusOutput, LineGoesToTheHostWithPrintableCharactersOnly) {
  // The literal is split because a hex escape takes in following hex digits: "\x01c" would be one
  // character.
  kv::write_status_line(
      "a\tb\x01"
      "c\x7F");
  EXPECT_EQ(sandbox.host.output(), (Lines{"Ua b c \n"}));
  EXPECT_TRUE(log_file.written.empty());  // no log file open
}

TEST_F(StatusOutput, OpenLogFileGetsTheTextWithoutCodesOneToThree) {
  kv::gui_status().set_logfile_open(true);
  kv::write_status_line(
      "a\x01"
      "b\x02"
      "c\x03"
      "d\t");
  kv::write_status_text("part");
  // The host shows three blanks for this text, and the log file receives an empty write.
  kv::write_status_text("\b\x01 ");
  EXPECT_EQ(log_file.written, (Lines{"abcd\t|", "part", ""}));
  EXPECT_EQ(sandbox.host.output(), (Lines{"Ua b c d \n", "Upart", "U   "}));
}

TEST_F(StatusOutput, FailingLogFileIsClosedWithAMessage) {
  kv::gui_status().set_logfile_open(true);
  log_file.fail = true;
  kv::write_status_line("text");
  EXPECT_FALSE(kv::gui_status().logfile_open());
  EXPECT_TRUE(log_file.closed);
  // The message about the file comes after a blank line and before the text, which still reaches
  // the host.
  EXPECT_EQ(sandbox.host.output(), (Lines{"U\n", "UError in Logfile - Closing\n", "Utext\n"}));
}

TEST_F(StatusOutput, StatusTextIsTracedEvenWhenSuppressed) {
  kv::testing::CapturingLogSink sink;
  kv::set_status_output_suppressed(true);
  kv::write_status_text("quiet");
  kv::write_status_line("quiet line");
  EXPECT_TRUE(sandbox.host.output().empty());
  // Suppression stops the host output but not the trace.
  EXPECT_TRUE(sink.contains("DUV:WRITE_TO_DEBUG: quiet"));
  kv::set_status_output_suppressed(false);
  kv::status_blank_line();
  EXPECT_EQ(sandbox.host.output(), (Lines{"U\n"}));
}

}  // namespace
