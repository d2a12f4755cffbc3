// The runner through execute_command: comments, remarks, unknown words, the
// abort request, exceptions, DELAY and the recording of lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "command_fixture.h"
#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/runner.h"
#include "kv/command_exception.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/time_base.h"

namespace commandtest {
namespace {

using namespace kv::command;

using RunnerTest = CommandTest;

// No target is connected here: the empty line's communication check says so.
TEST_F(RunnerTest, ACommentIsAnEmptyLineAndARemarkShowsItsPaddedText) {
  EXPECT_EQ(run("; only a comment"), 0);
  // Cutting the comment off leaves nothing, and that counts as the empty line's own command rather
  // than as an unknown word.
  EXPECT_EQ(current_command(), kEmptyLine);
  EXPECT_EQ(texts(), std::vector<std::string>{"Error communicating to target processor - try a RESET."});
  sandbox.host.clear_output();
  EXPECT_EQ(run("  rem hello ; not this"), 0);
  ASSERT_EQ(texts().size(), 1u);
  // The leading blanks and the text from the semicolon on are gone before the padding: 9
  // characters plus 191 blanks make 200.
  EXPECT_EQ(texts()[0], "rem hello" + std::string(191, ' '));
}

TEST_F(RunnerTest, AnUnknownWordRunsNothingAndKeepsTheRefreshForTheNextCommand) {
  const std::uint32_t invalidations = kv::engine::cache_invalidation_count();
  kv::engine::request_refresh();
  // The word is refused before the pending refresh is taken and before the caches are invalidated,
  // so the checks below find both as they were.
  EXPECT_EQ(run("frobnicate 1 2"), -1);
  EXPECT_TRUE(texts().empty());
  EXPECT_TRUE(kv::engine::refresh_requested());
  EXPECT_EQ(kv::engine::cache_invalidation_count(), invalidations);
  // The first recognised command takes the request, reports it as 2 and invalidates the caches.
  EXPECT_EQ(run("rem"), 2);
  EXPECT_GT(kv::engine::cache_invalidation_count(), invalidations);
  // LOADDESK raises a request of its own and reports it at once, so the next remark is back to 0.
  EXPECT_EQ(run("loaddesk"), 2);
  EXPECT_EQ(run("rem"), 0);
}

TEST_F(RunnerTest, RowsWithoutEffectStaySilent) {
  // A result of 0 rather than -1 shows that these words are known although they write nothing.
  for (const char* line : {"showcode", "var.b x", "listoff", "_tr", "colors", "asm 0", "reg", "map"})
    EXPECT_EQ(run(line), 0);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(run("sysinfo"), 0);
  EXPECT_TRUE(shown("Function not available in 32-bit version."));
}

TEST_F(RunnerTest, ALineThatArrivesWhileACommandRunsOnlyRaisesTheAbortRequest) {
  // With no request pending read_key gives a blank; the null character further down is the sign of
  // an abort.
  EXPECT_EQ(read_key(), ' ');
  // Sets the flag by hand, so that the next line is taken for one that arrives during a command.
  kv::engine::set_command_running(true);
  run("rem nested");
  kv::engine::set_command_running(false);
  EXPECT_TRUE(texts().empty());
  EXPECT_TRUE(kv::key_pressed());
  // Reading the key uses the request up: key_pressed is false afterwards and the extended key is a
  // plain blank, 32.
  EXPECT_EQ(read_key(), '\0');
  EXPECT_FALSE(kv::key_pressed());
  EXPECT_EQ(kv::read_extended_key(), 32);
}

TEST_F(RunnerTest, ARunTimeErrorOfAHandlerBecomesAWarningAndTheCommandFlagIsRestored) {
  bool thrown = false;
  on_output([&](const std::string& text) {
    // Throws once, from inside the remark's own output, so that the warning written afterwards
    // gets through this callback.
    if (!thrown && text.starts_with("rem boom")) {
      thrown = true;
      throw std::runtime_error("disk on fire");
    }
  });
  EXPECT_EQ(run("rem boom"), 0);
  EXPECT_TRUE(shown("WARNING!!!! = disk on fire"));
  // A flag left set would turn each later line into an abort request instead of running it.
  EXPECT_FALSE(kv::engine::command_running());
}

TEST_F(RunnerTest, QuitPassesAsCommandExceptionAndGivesTheConnectionUp) {
  // Unlike the runtime error above, this exception is not turned into a warning but reaches the
  // caller.
  EXPECT_THROW(run("exit"), kv::CommandException);
  EXPECT_TRUE(kv::engine::connection_aborted());
  EXPECT_TRUE(kv::terminate_flag());
  EXPECT_FALSE(kv::engine::command_running());
}

TEST_F(RunnerTest, DelayWaitsOnTheClockInDecimalMilliseconds) {
  struct Case {
    const char* line;
    std::int64_t least_us;
    std::int64_t most_us;
    const char* shown;
  };
  // A plain 250 is read as decimal although the default radix is 16, and $10 is hexadecimal, so 16
  // ms. The refused lines must not move the clock at all.
  const Case cases[] = {
      {"delay 250", 250'000, 252'000, "Delaying for 250mS ... "},
      {"delay $10", 16'000, 18'000, "Delaying for 16mS ... "},
      {"delay 1 2", 0, 0, "Error: Too many parameters."},
      {"delay soon", 0, 0, "Unrecognizable or improper parameter value."},
  };
  for (const Case& c : cases) {
    sandbox.host.clear_output();
    const std::int64_t start = sandbox.clock.now();
    EXPECT_EQ(run(c.line), 0) << c.line;
    EXPECT_GE(sandbox.clock.now() - start, c.least_us) << c.line;
    EXPECT_LE(sandbox.clock.now() - start, c.most_us) << c.line;
    EXPECT_TRUE(shown(c.shown)) << c.line;
    EXPECT_EQ(shown("Done."), c.least_us > 0) << c.line;
    // The decimal reading holds for the parameter alone; the radix must be 16 again after refused
    // lines too.
    EXPECT_EQ(default_radix(), 16) << c.line;
  }
}

// 4,294,968 ms do not fit a 32-bit count of microseconds.
TEST_F(RunnerTest, ADelayBeyond32BitMicrosecondsWaitsItsWholeLength) {
  // In microseconds this is 4,294,968,000, which is 704 more than 2 to the 32nd; a wrapped count
  // would end the delay after 704 microseconds.
  constexpr std::int64_t kMs = 4'294'968;
  sandbox.clock.set_resolution(1'000'000);
  std::int64_t start = sandbox.clock.now();
  EXPECT_EQ(run("delay " + std::to_string(kMs)), 0);
  EXPECT_GT(sandbox.clock.now() - start, kMs * 1000);
  start = sandbox.clock.now();
  kv::delay_ms(kMs);
  EXPECT_GE(sandbox.clock.now() - start, kMs * 1000);
}

TEST_F(RunnerTest, ALineSentDuringADelayIsNotRunAndAbortsIt) {
  on_output([&](const std::string& text) {
    // The callback runs while DELAY is still executing, so this line arrives in the middle of a
    // command.
    if (text.starts_with("Delaying for")) run("rem nested");
  });
  const std::int64_t start = sandbox.clock.now();
  EXPECT_EQ(run("delay 5000"), 0);
  // The bound is 10 ms of the 5 seconds asked for.
  EXPECT_LT(sandbox.clock.now() - start, 10'000);
  EXPECT_TRUE(shown("Aborted."));
  EXPECT_FALSE(shown("rem nested"));
}

TEST_F(RunnerTest, RecordingKeepsTheLinesAsReceivedWithoutCommentsOrMacroEnd) {
  const std::string file = dir.path() + "/rec.mac";
  EXPECT_EQ(run("macrostart " + file), 0);
  EXPECT_TRUE(shown("Macro recording started.(" + file + ")"));
  run("rem one ; said twice");
  run("; a comment alone");
  run("nosuchword 5");
  run("macroend");
  EXPECT_TRUE(shown("Macro recording ended."));
  // The blank before the comment stays, a line that is all comment becomes an empty line, and an
  // unknown word is recorded although it does not run. The last empty line comes with macroend,
  // whose own text is left out.
  EXPECT_EQ(kv::testing::read_file(file), "rem one \n\nnosuchword 5\n\n");

  // The file exists by now. Without a mode the recording is cancelled and the content kept; with
  // "a" it goes on after the old end.
  run("macrostart " + file);
  EXPECT_TRUE(shown("Macro recording canceled. File not open."));
  run("macrostart " + file + " a");
  EXPECT_TRUE(shown("Macro recording started. Appending to file."));
  run("rem two");
  run("macroend");
  EXPECT_EQ(kv::testing::read_file(file), "rem one \n\nnosuchword 5\n\nrem two\n\n");
}

TEST_F(RunnerTest, RecordingRefusesWhatCannotBeRecorded) {
  run("macrostart");
  EXPECT_TRUE(shown("Macro recording aborted - No file specified."));
  run("macroend");
  EXPECT_TRUE(shown("Error : Macro recording not in progress."));
  const std::string target = dir.write_file("target.txt", "keep");
  const std::string link = dir.path() + "/link.mac";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // Mode r would replace the file, so following the link would destroy the target's content.
  run("macrostart " + link + " r");
  EXPECT_TRUE(shown("File Error : "));
  EXPECT_FALSE(kv::gui_status().macro_recording());
  EXPECT_EQ(kv::testing::read_file(target), "keep");
  // This recording stays open, which is why the next macrostart is refused.
  run("macrostart " + dir.path() + "/other.mac");
  run("macrostart " + dir.path() + "/third.mac");
  EXPECT_TRUE(shown("Macro recording already in progress."));
}

}  // namespace
}  // namespace commandtest
