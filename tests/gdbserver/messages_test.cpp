// The message levels, the console line, the launch-failure form and the
// console's message dialog.
#include <gtest/gtest.h>

#include <regex>

#include "capture_console.h"
#include "kv/gdbserver/console_dialog.h"
#include "kv/gdbserver/messages.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::gdbserver::MessageLevel;
using kv::gdbserver::testing::CaptureConsole;
using Lines = std::vector<std::string>;

// Checks what the message functions write, with a capturing console in place of the real one and,
// where it matters, a capturing log beside it. Most level tests write, change the level's switch
// and write again, so both the default and the switched-on form are seen. The dialog tests check
// the chosen answer and that the question goes to the log and not to the console.
struct LevelCase {
  MessageLevel level;
  bool on_by_default;
  Lines shown;  // what the level writes for "xyz" once switched on
};

TEST(Messages, EachLevelHasItsFormAndDefaultSwitch) {
  const LevelCase cases[] = {
      {MessageLevel::plain, true, {"xyz"}},          {MessageLevel::packet_trace, false, {"", "xyz"}},
      {MessageLevel::command, false, {"CMD>xyz"}},   {MessageLevel::error, true, {"KV-ERROR: xyz"}},
      {MessageLevel::skip_first, false, {"yz"}},     {MessageLevel::detail, false, {"xyz"}},
      {MessageLevel::debug, false, {"DEBUG : xyz"}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    kv::testing::SharedSandbox sandbox;
    CaptureConsole console;
    kv::gdbserver::write_message(c.level, "xyz");
    EXPECT_EQ(console.lines, c.on_by_default ? c.shown : Lines{});
    // Levels that are on by default are set as well, so the second half checks the form of each
    // level in the table.
    kv::gdbserver::set_message_level(c.level, true);
    console.lines.clear();
    kv::gdbserver::write_message(c.level, "xyz");
    EXPECT_EQ(console.lines, c.shown);
  }
}

TEST(Messages, TimeStampedLevelPutsDateAndTimeBeforeTheTextAndAnEmptyLineAfter) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  kv::gdbserver::write_message(MessageLevel::time_stamped, "late");
  EXPECT_TRUE(console.lines.empty());
  kv::gdbserver::set_message_level(MessageLevel::time_stamped, true);
  kv::gdbserver::write_message(MessageLevel::time_stamped, "late");
  ASSERT_EQ(console.lines.size(), 2u);
  // regex_match must cover the whole line, so nothing may stand before the date or after the text.
  // The date itself may have any form without blanks.
  EXPECT_TRUE(std::regex_match(console.lines[0], std::regex(R"(\S+ \d\d:\d\d:\d\d late)")))
      << console.lines[0];
  EXPECT_EQ(console.lines[1], "");
}

TEST(Messages, PacketTraceShowsUnprintableBytesAsDots) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  kv::gdbserver::set_message_level(MessageLevel::packet_trace, true);
  // The replacement goes byte by byte: the two bytes C3 9F, one character in UTF-8, give two dots.
  // 7F becomes a dot too, while the tilde just below it (7E) is kept.
  kv::gdbserver::write_message(MessageLevel::packet_trace, std::string("$\x03#\x7F\xC3\x9F~ ok"));
  EXPECT_EQ(console.lines, (Lines{"", "$.#...~ ok"}));
}

TEST(Messages, LineFeedInsideAConsoleLinePrintsAsABlank) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  // The line feed at the end also becomes a blank, and the text stays one console line.
  kv::gdbserver::write_message(MessageLevel::plain, "first\nsecond\n");
  EXPECT_EQ(console.lines, (Lines{"first second "}));
}

TEST(Messages, LaunchFailureIsShownWhateverTheSwitches) {
  kv::testing::SharedSandbox sandbox;
  CaptureConsole console;
  kv::gdbserver::set_message_level(MessageLevel::plain, false);
  kv::gdbserver::set_message_level(MessageLevel::error, false);
  kv::gdbserver::report_launch_failure("Error loading :/x/dbgplug/sessionlib_arm.so");
  EXPECT_EQ(console.lines,
            (Lines{"", "Kelvane GDB Launch Failure : Error loading :/x/dbgplug/sessionlib_arm.so", ""}));
}

TEST(Messages, DebugOutputSwitchesEveryLevelOnAndCopiesLinesIntoTheLog) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::CapturingLogSink log;
  CaptureConsole console;
  // The command level is off by default, so this reaches neither the log nor the console; the
  // console check below therefore expects a single line.
  kv::gdbserver::write_message(MessageLevel::command, "before");
  EXPECT_FALSE(log.contains("before"));
  kv::gdbserver::enable_debug_output();
  for (int level = 0; level < kv::gdbserver::kMessageLevelCount; ++level)
    EXPECT_TRUE(kv::gdbserver::message_level_on(static_cast<MessageLevel>(level))) << level;
  kv::gdbserver::write_message(MessageLevel::command, "go\nnow");
  EXPECT_EQ(console.lines, (Lines{"CMD>go now"}));
  // The log keeps the line feed that the console line shows as a blank.
  EXPECT_TRUE(log.contains("CMD>go\nnow"));
}

// The name doubles as the dialog's text, so the log check can look for it.
struct DialogCase {
  const char* name;
  bool destructive;
  kv::hostlink::TMsgDlgButtons buttons;
  std::int32_t answer;
};

TEST(ConsoleDialog, AnswersOkAndNeverYesToADestructiveQuestion) {
  using namespace kv::hostlink;
  // A destructive question gets No if that button is offered and Cancel otherwise, even where OK
  // is on offer. Any other question gets mrOk, also when its buttons are only Yes and No.
  const DialogCase cases[] = {
      {"ok", false, {mbOK}, mrOk},
      {"yes/no", false, {mbYes, mbNo}, mrOk},
      {"erase yes/no", true, {mbYes, mbNo}, mrNo},
      {"erase yes/cancel", true, {mbYes, mbCancel}, mrCancel},
      {"erase ok/cancel", true, {mbOK, mbCancel}, mrCancel},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    kv::testing::SharedSandbox sandbox;
    kv::testing::CapturingLogSink log;
    CaptureConsole console;
    const std::int32_t answer =
        c.destructive
            ? kv::gdbserver::console_message_dialog_destructive(mtConfirmation, c.name, c.buttons, 0)
            : kv::gdbserver::console_message_dialog(mtConfirmation, c.name, c.buttons, 0);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_TRUE(log.contains(std::string("KVMessageDlg : ") + c.name));
    EXPECT_TRUE(log.contains("     Result = " + std::to_string(c.answer)));
  }
}

}  // namespace
