// How a line ends: halts with and without a code, after QU, the user's
// abort, an unexpected exception, a failed communication check, and what a
// line leaves behind for the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kv/command_exception.h"
#include "kv/flashprog_api.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_window.h"
#include "prog_fixture.h"

namespace prog_test {
namespace {

using kv::CommandException;
using kv::prog::abort_request_flag;
using kv::prog::internal_prog_halt;
using kv::prog::programming_error_code;

// Runs command lines against RecordingHandlers, where a test's on_run lambda plays what the
// command does, and then checks the returned code, the recorded error and the flags left behind.
// Most lines go through execute; halt_message_of calls command_choice directly to see the
// exception that ends a line. Error code, quit flag and abort requests outlive a line, so tests
// call clear_error before a line that needs a fresh start. The second fixture drives
// prog_init_interface instead, failing it through the handlers' drop hook.
class HaltLifecycle : public ProgFrame {
 protected:
  HaltLifecycle() : use(handlers) {}

  // command_choice of one line; the message of the CommandException that ended it, if any.
  std::string halt_message_of(const std::string& line) {
    // command_choice takes its line from this buffer, so it has to be filled first. An empty
    // return means that no CommandException was thrown; an exception of another type is not caught
    // here.
    kv::prog::set_command_line_buffer(line);
    try {
      kv::prog::command_choice();
    } catch (const CommandException& e) {
      return e.what();
    }
    return "";
  }

  // Declared before `use`, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the handlers outlive their registration.
  RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use;
};

TEST_F(HaltLifecycle, TheHaltMessageSaysHowTheLineEnded) {
  struct Case {
    bool after_quit;
    std::int32_t code;
    const char* message;
    std::int32_t result;
  };
  // With code 0 the quit flag decides the message; with another code the message is the same
  // whether or not a quit came first, as 72 and 45 show.
  const Case cases[] = {
      {false, 0, "Halting Script....", 0},
      {true, 0, "Command Done.", 0},
      {false, 72, "Exiting Application...", 72},
      {true, 45, "Exiting Application...", 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Sets by hand the state an earlier QU leaves, so one command_choice call covers the row.
    kv::prog::set_quit_command_flag(c.after_quit);
    handlers.on_run = [&](std::uint16_t) { internal_prog_halt(c.code); };
    EXPECT_EQ(halt_message_of("CM x.arp"), c.message);
    EXPECT_EQ(programming_error_code(), c.result);
    EXPECT_EQ(handlers.results.back(), c.result) << "the results record gets the code";
    // The halt rewrites the flag whatever it was before: row two enters with it set and leaves
    // with it clear, row three enters with it clear and leaves with it set.
    EXPECT_EQ(kv::prog::quit_requested(), c.code != 0);
    clear_error();
  }
}

// The after-quit halt of the table above, this time over two real lines: the exception must not
// escape the export, and code 0 must not be recorded as an error.
TEST_F(HaltLifecycle, QuitThenAHaltWithoutCodeSucceedsThroughTheExport) {
  handlers.on_run = [](std::uint16_t) { internal_prog_halt(0); };
  EXPECT_EQ(execute("QU"), 0);
  EXPECT_EQ(execute("CM x.arp"), 0);
  EXPECT_EQ(recorded_error(), 0);
}

// A code-0 halt raises the abort requests; the next line must not find one.
TEST_F(HaltLifecycle, NoAbortRequestOutlivesTheLineThatHalted) {
  handlers.on_run = [](std::uint16_t) { internal_prog_halt(0); };
  EXPECT_EQ(execute("QU"), 0);
  EXPECT_EQ(execute("CM x.arp"), 0);
  EXPECT_FALSE(abort_request_flag(0));
  // Starts as true so that the check below also fails when the handler is never run.
  bool abort_seen = true;
  handlers.on_run = [&](std::uint16_t) { abort_seen = kv::prog::key_pressed(); };
  EXPECT_EQ(execute("CM x.arp"), 0);
  EXPECT_FALSE(abort_seen);
  EXPECT_FALSE(kv::prog::command_running());
}

TEST_F(HaltLifecycle, AFailedLineEndsTheNextOneUntilTheErrorIsCleared) {
  handlers.on_run = [](std::uint16_t) { internal_prog_halt(72); };
  EXPECT_EQ(execute("CM x.arp"), 72);
  // This handler halts nothing itself. The 72 that comes back is the code left by the line before,
  // found by key_pressed.
  handlers.on_run = [](std::uint16_t) { kv::prog::key_pressed(); };
  EXPECT_EQ(execute("CM x.arp"), 72) << "the first key_pressed ends the line again";
  clear_error();
  EXPECT_EQ(programming_error_code(), 0);
  EXPECT_EQ(recorded_error(), 0);
  EXPECT_FALSE(kv::prog::quit_requested());
  for (int i = 0; i < kv::prog::kAbortRequestFlags; ++i) EXPECT_FALSE(abort_request_flag(i)) << i;
  // The handler still calls key_pressed, so a 0 here shows that nothing is left for it to find.
  EXPECT_EQ(execute("CM x.arp"), 0);
}

// The poll brings in the abort, code 1, and the handler then asks for 72. The first code has to
// win, both as the line's result and in the results record.
TEST_F(HaltLifecycle, TheUsersAbortStaysTheResultOfALaterHalt) {
  show_window();
  handlers.on_run = [&](std::uint16_t) {
    link.answer({0xFF, 0xFF});  // poll: answered, Abort clicked
    kv::prog::poll_status_window();
    internal_prog_halt(72);
  };
  EXPECT_EQ(execute("CM x.arp"), 1);
  EXPECT_EQ(handlers.results.back(), 1);
}

TEST_F(HaltLifecycle, AnAbortFromTheStatusWindowEndsADelayWithOne) {
  show_window();
  sandbox.clock.advance(2'000'000);
  link.answer({0xFF, 0xFF});
  EXPECT_EQ(execute("DE 5000"), 1);
  EXPECT_EQ(recorded_error(), 1);
  EXPECT_FALSE(kv::prog::status_window_shown()) << "the Abort hides the window";
  // The clock moves 1'000 for each unit of DE, as the 250 in the next test shows, so a full DE
  // 5000 would add 5'000'000. The 5'000 allowed here is a thousandth of that.
  EXPECT_LT(sandbox.clock.now(), 100'000'000 + 2'000'000 + 5'000) << "the delay stopped at its first step";
}

TEST_F(HaltLifecycle, ADelayWaitsItsStepsAndAnAbortRequestCancelsIt) {
  const auto start = sandbox.clock.now();
  EXPECT_EQ(execute("DE 250"), 0);
  EXPECT_GE(sandbox.clock.now() - start, 250'000);
  // A zero delay is refused with 44 instead of counting as no wait. The error is cleared so that
  // the cancelled delay below gives its own code.
  EXPECT_EQ(execute("DE 0"), 44);
  clear_error();
  // Raised before the line starts: a request that is already pending must stop the delay, with no
  // status window involved.
  kv::prog::raise_abort_requests(1);
  const auto cancelled_at = sandbox.clock.now();
  EXPECT_EQ(execute("DE 5000"), 1) << "the request itself cancels, whatever key code is pending";
  EXPECT_TRUE(host_output_contains("UCanceled by user."));
  EXPECT_LT(sandbox.clock.now() - cancelled_at, 5'000);
}

TEST_F(HaltLifecycle, AnUnexpectedExceptionGives98AndTheExceptionFlag) {
  kv::testing::CapturingLogSink log;
  handlers.on_run = [](std::uint16_t) { throw std::runtime_error("bad algorithm table"); };
  EXPECT_EQ(execute("CM x.arp"), 98);
  EXPECT_EQ(record.exception_flag, 1);
  const auto& lines = log.lines();
  // Matched by its ending, so text that the log puts in front of the message does not matter.
  const auto headline = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with("ERROR!!! (prog_execute_command)!!!!  PROG EXCEPTION OCCURED");
  });
  ASSERT_NE(headline, lines.end());
  // These two checks keep the indexes below inside the log: headline[-3] needs three lines before
  // it, and headline[3] needs four from the headline on, itself included.
  ASSERT_GE(headline - lines.begin(), 3);
  ASSERT_GE(lines.end() - headline, 4);
  for (int i : {-3, -2, -1, 1, 2, 3}) EXPECT_TRUE(headline[i].ends_with(std::string(62, '!'))) << i;
  EXPECT_EQ(recorded_error(), 98);
  clear_error();
  EXPECT_EQ(recorded_error(), 0);
  EXPECT_EQ(execute("QU"), 0);
}

// 98 is only for an exception that finds no code set. Here 45 is already there and stays the
// result, while the exception flag is raised all the same.
TEST_F(HaltLifecycle, AnExceptionAfterAHaltCodeKeepsThatCode) {
  handlers.on_run = [](std::uint16_t) {
    kv::prog::set_programming_error_code(45);
    throw std::logic_error("after the handshake");
  };
  EXPECT_EQ(execute("CM x.arp"), 45);
  EXPECT_EQ(record.exception_flag, 1);
}

// The check runs from the second line on; a target that stops answering fails the line.
TEST_F(HaltLifecycle, AFailedCommunicationCheckFailsTheLine) {
  handlers.communication_result = false;
  EXPECT_EQ(execute("QU"), 0);
  EXPECT_EQ(handlers.communication_checks, 0);
  EXPECT_EQ(execute("QU"), kv::prog::kCommunicationCheckFailed);
  EXPECT_TRUE(host_output_contains("UError communicating to target processor - try a RESET."));
  clear_error();
  handlers.communication_result = true;
  EXPECT_EQ(execute("GO"), 0);
  // The one check counted is that of the second QU; the first QU and GO added none.
  EXPECT_EQ(handlers.communication_checks, 1) << "GO is not followed by the check";
}

TEST_F(HaltLifecycle, ChooseModuleIsFollowedByThePartitionCommandTheHostAsksFor) {
  kv::prog::define_user_function(19, "PA", "Partition", true);
  record.do_partitioning = 1;
  // Reaches the partition command as its parameter word, in hex padded to four digits: 0x1A is
  // read back as 001A.
  record.partition_param = 0x1A;
  std::string parameter;
  handlers.on_run = [&](std::uint16_t command) {
    if (command == 19) parameter = kv::prog::next_command_word().str();
  };
  EXPECT_EQ(execute("cm x.arp"), 0);
  EXPECT_EQ(handlers.commands, (std::vector<std::uint16_t>{9, 19}));
  EXPECT_EQ(parameter, "001A");
  // A zero parameter asks for no partitioning, although the test leaves do_partitioning set. The
  // count goes from 2 to 3 because only the module command runs.
  record.partition_param = 0;
  EXPECT_EQ(execute("CM x.arp"), 0);
  EXPECT_EQ(handlers.commands.size(), 3u);
}

TEST_F(HaltLifecycle, AVerifyIsFollowedByTrimOnlyWhenAllItsConditionsHold) {
  kv::prog::set_command_active(kv::prog::kVC, true);
  kv::prog::set_command_active(kv::prog::kPT, true);
  struct Case {
    const char* line;
    bool do_trim;
    bool trim_due;
    bool fails;
    bool trimmed;
  };
  // The first two rows meet all conditions and show that letter case and surrounding blanks do not
  // matter. The others break one each: an address range is given, do_trim is 0, no trim is due, or
  // the verify halts with 60.
  const Case cases[] = {
      {"vc", true, true, false, true},        {" VC ", true, true, false, true},
      {"VC 0 3FF", true, true, false, false}, {"VC", false, true, false, false},
      {"VC", true, false, false, false},      {"VC", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    record.do_trim = c.do_trim ? 1 : 0;
    handlers.trim_due = c.trim_due;
    handlers.commands.clear();
    handlers.on_run = [&](std::uint16_t command) {
      if (command == kv::prog::kVC && c.fails) internal_prog_halt(60);
    };
    execute(c.line);
    const std::vector<std::uint16_t> trimmed{kv::prog::kVC, kv::prog::kPT};
    // Compares the whole list, so in a trimmed row PT must come after VC and nothing else may run.
    EXPECT_EQ(handlers.commands == trimmed, c.trimmed);
    clear_error();
  }
}

TEST_F(HaltLifecycle, AHaltInTheWindowShowsTheErrorAsAMessageBox) {
  show_window();
  link.answer({0xFF, 0xFF});  // shown, then "close"
  handlers.on_run = [](std::uint16_t) { internal_prog_halt(31); };
  EXPECT_EQ(execute("CM x.arp"), 31);
  const auto& requests = link.requests();
  ASSERT_GE(requests.size(), 2u);
  // The hide request is the last one sent, so the message box is the one before it.
  RequestReader box(requests[requests.size() - 2]);
  EXPECT_EQ(box.word(), 20);
  EXPECT_EQ(box.word(), 1);
  EXPECT_EQ(box.byte(), 1);
  EXPECT_EQ(box.text(), "ERROR 31 during script!");
  EXPECT_EQ(box.text(), "ERROR 31 during programming!  Click Abort to Continue.");
  EXPECT_EQ(box.text(), "ERROR 31 during programming!  Click Abort to Continue.");
  EXPECT_TRUE(box.boolean());
  EXPECT_TRUE(box.boolean()) << "kind: message box";
  RequestReader hide(requests.back());
  // The two leading words are read only to reach the operation byte behind them.
  hide.word();
  hide.word();
  EXPECT_EQ(hide.byte(), 2) << "the answered close hides the window";
  EXPECT_FALSE(kv::prog::status_window_shown());
}

}  // namespace
}  // namespace prog_test

namespace prog_test {
namespace {

// A start-up that a halt or a fault ends, in-process without a probe.
class InterfaceStart : public ProgFrame {
 protected:
  // Only the state record is filled in; the other callback slots stay null from the member's
  // initializer, which has run before this body.
  InterfaceStart() : use(handlers) { callbacks.vesk_data_struct_ptr = &record; }

  RecordingHandlers handlers;
  kv::prog::ScopedCommandHandlers use;
  callback_struct_type callbacks{};
  kv::testing::CapturingLogSink log;
};

extern "C" prog_init_interface_fn prog_init_interface;

TEST_F(InterfaceStart, AHaltDuringStartUpIsAWarningWithItsCode) {
  // Left over from an imagined earlier fault, so that the 0 expected below proves the reset on
  // entry.
  record.exception_flag = 1;
  // Plays a halt by hand: the code is stored first, then the CommandException is thrown.
  handlers.drop = [] {
    kv::prog::set_programming_error_code(45);
    throw CommandException("Exiting Application...");
  };
  // The export returns 0 for a start-up that did not finish, and 1 for one that did. The code
  // itself is found only in the recorded error.
  EXPECT_EQ(prog_init_interface(&callbacks, 0), 0);
  EXPECT_EQ(recorded_error(), 45);
  EXPECT_EQ(record.exception_flag, 0) << "cleared on entry, and a halt is no fault";
  EXPECT_TRUE(logged(log, "COMMANDWARNING!!! (prog_init_interface)!!!!  PROG EXCEPTION OCCURED"));
}

TEST_F(InterfaceStart, AFaultDuringStartUpSetsTheExceptionFlag) {
  handlers.drop = [] { throw std::runtime_error("no table"); };
  EXPECT_EQ(prog_init_interface(&callbacks, 0), 0);
  EXPECT_EQ(record.exception_flag, 1);
  EXPECT_TRUE(logged(log, "ERROR!!! (prog_init_interface)!!!!  PROG EXCEPTION OCCURED"));
  // With the hook gone the same callbacks are used again: a failed start must not stop a later
  // one, and its exception flag must not stay set.
  handlers.drop = nullptr;
  EXPECT_EQ(prog_init_interface(&callbacks, 0), 1);
  EXPECT_EQ(record.exception_flag, 0);
  EXPECT_EQ(std::uint32_t{record.current_architecture_type}, KV_ARCHARM);
}

}  // namespace
}  // namespace prog_test
