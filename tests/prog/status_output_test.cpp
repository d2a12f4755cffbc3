// Status output to the host and the status window, the quiet flag, the
// message table and the abort poll, with the window's requests decoded field
// by field.
#include <gtest/gtest.h>

#include <string>

#include "kv/prog/command_halt.h"
#include "kv/prog/status_output.h"
#include "kv/prog/status_window.h"
#include "kv/testing/capture_log.h"
#include "prog_fixture.h"

namespace prog_test {
namespace {

using kv::prog::write_status_line;
using kv::prog::write_status_text;

// Checks where status output goes: to the host as text lines, to the status window as binary
// requests, and to the debug log. Host lines start with U for status or E for an error. Window
// requests are recorded by the link and decoded with RequestReader, which must take the fields in
// the order they were written. The window receives lines only while it is shown, so tests that
// expect such requests call show_window() first.
class StatusOutput : public ProgFrame {};

TEST_F(StatusOutput, TheShowRequestNamesTheWindowAndItsAbortButton) {
  show_window();
  RequestReader show(link.requests().back());
  EXPECT_EQ(show.word(), 20);
  EXPECT_EQ(show.word(), 1);
  // This byte tells the window requests apart: 0 shows the window, 1 carries a line and 3 polls
  // for an abort.
  EXPECT_EQ(show.byte(), 0);
  const std::string title = show.text();
  EXPECT_NE(title.find("Version 6.83.00.00          - [ Status Window ] "), std::string::npos) << title;
  EXPECT_EQ(show.text(), "Abort");
  EXPECT_EQ(show.text(), " ");
  EXPECT_FALSE(show.text().empty());
  EXPECT_EQ(show.text(), "Running programming script ...");
  EXPECT_TRUE(show.at_end());
  // The count is taken after the first show, so an equal count later proves that the second one
  // sent nothing.
  const std::size_t sent = link.requests().size();
  EXPECT_FALSE(kv::prog::show_status_window()) << "a second show does nothing";
  EXPECT_EQ(link.requests().size(), sent);
}

TEST_F(StatusOutput, ALineReachesHostAndWindowWithBlanksForUnprintables) {
  show_window();
  link.answer({0xFF});
  // The tab and the 0x07 each become one blank, so the text keeps its length. The host gets the U
  // in front and a line end behind; the window gets the bare text.
  write_status_line("Erased\tblock\x07");
  EXPECT_TRUE(host_output_contains("UErased block \n")) << host_output();
  RequestReader line(link.requests().back());
  line.word();
  line.word();
  EXPECT_EQ(line.byte(), 1);
  EXPECT_EQ(line.text(), "Erased block ");
  EXPECT_EQ(line.text(), "Running programming script ...");
  EXPECT_EQ(line.text(), " ");
  EXPECT_TRUE(line.boolean());
  EXPECT_FALSE(line.boolean()) << "kind: line";
  // Unlike a line, a text goes to the host without a line end.
  write_status_text("Delaying.");
  EXPECT_EQ(sandbox.host.output().back(), "UDelaying.");
}

TEST_F(StatusOutput, NothingReachesTheWindowWhileItIsHidden) {
  write_status_line("Programmed.");
  EXPECT_TRUE(link.requests().empty());
  EXPECT_TRUE(host_output_contains("UProgrammed."));
  // Hiding a hidden window reports false, while polling it reports true, meaning carry on. Neither
  // sends a request.
  EXPECT_FALSE(kv::prog::hide_status_window());
  EXPECT_TRUE(kv::prog::poll_status_window());
  EXPECT_TRUE(link.requests().empty());
}

TEST_F(StatusOutput, QuietOutputStillLogsTheTextToTheDebugLog) {
  kv::testing::CapturingLogSink log;
  show_window();
  const std::size_t sent = link.requests().size();
  // Quiet is set after the window is shown, so the flag alone, not a hidden window, holds back the
  // requests.
  kv::prog::set_status_quiet(true);
  write_status_line("Blank.");
  write_status_text("Erasing.");
  kv::prog::show_message(5);
  EXPECT_TRUE(sandbox.host.output().empty()) << host_output();
  EXPECT_EQ(link.requests().size(), sent);
  EXPECT_TRUE(logged(log, "WRITE_TO_DEBUG: Erasing."));
}

TEST_F(StatusOutput, EachMessageCodeShowsItsText) {
  struct Case {
    std::int32_t code;
    const char* error_line;
  };
  // Codes 0, 67 and -5 have no text of their own and share one fallback, so a bad code still
  // produces a message.
  const Case cases[] = {
      {1, "EUnrecognizable or improper parameter value.\n"},
      {35, "ECommand invalid while in \"running\" mode.\n"},
      {53, "EUNKNOWN INPUT -- \".\" to exit\n"},
      {66, "EInvalid key response in transmit routine. Test Error.\n"},
      {0, "EInvalid error call - consult system programmer.\n"},
      {67, "EInvalid error call - consult system programmer.\n"},
      {-5, "EInvalid error call - consult system programmer.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Each case expects exactly two outputs, so those of the previous case must go first.
    sandbox.host.clear_output();
    kv::prog::show_message(c.code);
    ASSERT_EQ(sandbox.host.output().size(), 2u);
    EXPECT_EQ(sandbox.host.output()[0], c.error_line);
    // Every message goes out twice, first as an error line and then as a status line; only the
    // leading letter differs.
    EXPECT_EQ(sandbox.host.output()[1], "U" + std::string(c.error_line).substr(1));
  }
}

TEST_F(StatusOutput, AnUnexpectedErrorNamesItsLocationWithoutLineEnd) {
  // The position is printed as eight hexadecimal digits, so 0x20000C4 gains a leading zero. The
  // text has no line end, so further output can follow on the same line.
  kv::prog::set_error_position_word(0x20000C4);
  kv::prog::show_message(98);
  ASSERT_EQ(sandbox.host.output().size(), 2u);
  EXPECT_EQ(sandbox.host.output()[0], "EAt location 020000C4 - ");
  EXPECT_EQ(sandbox.host.output()[1], "UAt location 020000C4 - ");
}

TEST_F(StatusOutput, TheAbortPollAsksAtMostOnceASecond) {
  show_window();
  link.answer({0xFF, 0x00});
  const std::size_t before = link.requests().size();
  EXPECT_FALSE(kv::prog::key_pressed());
  // The clock counts microseconds. At 999'000 the poll is still held back and the answer is false
  // without a request; the next 1'000 complete the second, and exactly one second is enough for a
  // new request.
  sandbox.clock.advance(999'000);
  EXPECT_FALSE(kv::prog::key_pressed());
  EXPECT_EQ(link.requests().size(), before + 1);
  RequestReader poll(link.requests().back());
  poll.word();
  poll.word();
  EXPECT_EQ(poll.byte(), 3);
  EXPECT_TRUE(poll.at_end());
  sandbox.clock.advance(1'000);
  EXPECT_FALSE(kv::prog::key_pressed());
  EXPECT_EQ(link.requests().size(), before + 2);
}

TEST_F(StatusOutput, AnUnansweredRequestChangesNoFlag) {
  // The shown flag follows the window's answer, not the request. A silent link therefore leaves a
  // hidden window hidden and, further down, a shown one shown.
  link.set_silent(true);
  EXPECT_FALSE(kv::prog::show_status_window());
  EXPECT_FALSE(kv::prog::status_window_shown());
  link.set_silent(false);
  show_window();
  link.set_silent(true);
  EXPECT_FALSE(kv::prog::hide_status_window());
  EXPECT_TRUE(kv::prog::status_window_shown());
  EXPECT_TRUE(kv::prog::poll_status_window()) << "an unanswered poll is no abort";
}

}  // namespace
}  // namespace prog_test
