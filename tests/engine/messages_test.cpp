// The numbered messages: texts as users and scripts know them, their
// classes, and when they stay silent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using namespace kv::engine;

// Each test gets its own fixture, so its own sandbox and an output list of its own. Messages
// travel from the engine through the installed host callbacks into that list, where the tests read
// them back with their class letter in front.
class MessagesTest : public ::testing::Test {
 protected:
  // The member is built before this body runs, though it is declared further down, so the host
  // exists when it is installed.
  MessagesTest() { sandbox.host.install(); }
  const std::vector<std::string>& output() const { return sandbox.host.output(); }
  kv::testing::SharedSandbox sandbox;
};

// Typos, blanks, quotes and bells included: hosts and scripts match on them.
TEST_F(MessagesTest, DebuggerMessagesAreVerbatim) {
  struct Entry {
    std::uint32_t n;
    const char* text;
  };
  const Entry entries[] = {
      {1, "Unrecognizable or improper parameter value."},
      {4, "Preset breakpoint encountered. "},
      {19, "Missing file name. "},
      {35, "Command invalid while in \"running\" mode."},
      {42, "Warning - Breakpoints set before load. Use NOBR to clear."},
      {53, "UNKNOWN INPUT -- \".\" to exit"},
      {55, "Command aborted by user."},
      {66, "Invalid key response in transmit routine. Test Error."},
  };
  for (const Entry& e : entries) EXPECT_EQ(debugger_message(e.n), e.text) << e.n;
  // Numbers start at 1; 0 is an unknown number, as the test of message 8 shows. A new text has to
  // be non-empty and at most 65 characters long.
  for (std::uint32_t n = 1; n <= kDebuggerMessageCount; ++n) {
    EXPECT_FALSE(debugger_message(n).empty()) << n;
    EXPECT_LE(debugger_message(n).size(), 65u) << n;
  }
}

TEST_F(MessagesTest, InterpreterMessagesAreVerbatimWithTheirClasses) {
  struct Entry {
    std::uint16_t n;
    MessageClass message_class;
    const char* text;
  };
  const Entry entries[] = {
      {1, MessageClass::error, "Unrecognizable or improper parameter value."},
      {6, MessageClass::error, "Error - Port not found."},
      {7, MessageClass::information, "CPU reset by debugger."},
      {12, MessageClass::information, "Aborted by user."},
      {19, MessageClass::error, "Not enough memory for trace buffer."},
      {22, MessageClass::error, "Invalid map file : "},
      {57, MessageClass::error, "Correct usage - CAPTURE filename  -or- CAPTUREOFF."},
      {60, MessageClass::error, "Can not enter background mode\a\a."},
      {73, MessageClass::information, "Preset data breakpoint encountered."},
  };
  for (const Entry& e : entries) {
    const InterpreterMessage* m = interpreter_message(e.n);
    // Stops the test on a missing entry, because the next lines dereference the pointer.
    ASSERT_NE(m, nullptr) << e.n;
    EXPECT_EQ(m->message_class, e.message_class) << e.n;
    EXPECT_EQ(m->text, e.text) << e.n;
  }
  for (std::uint16_t n = 1; n <= kInterpreterMessageCount; ++n) {
    ASSERT_NE(interpreter_message(n), nullptr) << n;
    EXPECT_LE(interpreter_message(n)->text.size(), 69u) << n;
  }
  EXPECT_EQ(interpreter_message(0), nullptr);
  // Entry 73 exists and 74 does not. Raising the message count means moving this bound and the 74
  // used as an unknown number further down.
  EXPECT_EQ(interpreter_message(74), nullptr);
}

TEST_F(MessagesTest, ADebuggerMessageIsAnErrorLineAndAnUnknownNumberShowsMessage8) {
  for (std::uint32_t n : {0u, 67u, 1000u}) show_message(n);
  show_message(15);
  const std::vector<std::string> expected(3, "EInvalid error call - consult system programmer.\n");
  // The size has to hold before the iterator range and index 3 below may be used.
  ASSERT_EQ(output().size(), 4u);
  EXPECT_EQ(std::vector<std::string>(output().begin(), output().begin() + 3), expected);
  EXPECT_EQ(output()[3], "ECan't access memory while running.\n");
}

TEST_F(MessagesTest, InterpreterMessagesAreSilentUntilTheConnectSequenceEnablesThem) {
  // One information text and one error, so the silence is shown for both classes.
  show_interpreter_message(7);
  show_interpreter_message(6);
  EXPECT_TRUE(output().empty());
  set_interpreter_messages_enabled(true);
  show_interpreter_message(6);
  EXPECT_FALSE(output().empty());
}

// An information text leaves the line open and a final "." ends it; an error
// line ending in "." gets an empty line after it.
TEST_F(MessagesTest, EachClassReachesTheHostInItsOwnForm) {
  set_interpreter_messages_enabled(true);
  struct Case {
    std::uint16_t n;
    std::vector<std::string> lines;
  };
  // Message 22 ends in " : " and so gets no second line, while 60 does, since its final "."
  // follows the bells. Number 4 has an entry yet shows nothing; 74 has none, and showing it is
  // harmless.
  const Case cases[] = {
      {7, {"UCPU reset by debugger.", "U\n"}},
      {22, {"EInvalid map file : \n"}},
      {6, {"EError - Port not found.\n", "U\n"}},
      {59, {"EDOS error after shell = \n"}},
      {60, {"ECan not enter background mode\a\a.\n", "U\n"}},
      {4, {}},
      {74, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Each case compares the whole output, so lines of the case before must be gone.
    sandbox.host.clear_output();
    show_interpreter_message(c.n);
    EXPECT_EQ(output(), c.lines);
  }
}

TEST_F(MessagesTest, SuppressedStatusOutputSilencesDebuggerMessagesButNotInterpreterErrors) {
  set_interpreter_messages_enabled(true);
  kv::set_status_output_suppressed(true);
  show_message(1);
  show_interpreter_message(7);
  EXPECT_TRUE(output().empty());
  show_interpreter_message(6);
  // Suppression also drops the "U\n" line that otherwise follows this error.
  EXPECT_EQ(output(), std::vector<std::string>{"EError - Port not found.\n"});
}

}  // namespace
