// The server's own monitor commands as qRcmd reaches them: the fixed-position
// arguments, what each changes in the settings, and the level-4 messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_console.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_monitor.h"
#include "kv/gdbserver/server_commands.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

constexpr const char* kPreserveError = "KV-ERROR: ERROR setting preserve memory range.";

// Commands run against a bound session library but no target. Settings and core information are
// global, so they are reset before and after each test.
class ServerCommands : public ::testing::Test {
 protected:
  ServerCommands() {
    // A constructor cannot hold a fatal assertion, so the result is kept and each test asserts it
    // first.
    bound = bind_session_library(KV_SESSIONLIB_COMMANDS);
    target_settings() = TargetSettings{};
    reset_all_core_debug_info();
  }
  ~ServerCommands() override {
    target_settings() = TargetSettings{};
    // The hook is removed as well, so that a later test does not reach one installed here.
    set_semihosting_hook(nullptr);
    unbind_session_library();
  }
  // The answer line, and the console lines the command printed.
  std::string run(const std::string& command) {
    // Clearing first limits printed() to the lines of this one command. The command travels as hex
    // digits, so "go" is sent as "qRcmd,676f", and the decoded answer loses its two line-end
    // characters.
    console.lines.clear();
    const std::string reply = execute_monitor_command("qRcmd," + lower_hex_of_bytes(command));
    const std::string line = *bytes_of_hex(reply);
    return line.substr(0, line.size() - 2);
  }
  std::vector<std::string> printed() const {
    std::vector<std::string> lines;
    // The echo of the command itself is left out, so an empty result means the command had no
    // complaint.
    for (const std::string& line : console.lines)
      if (!line.starts_with("CMD>")) lines.push_back(line);
    return lines;
  }
  bool bound = false;
  testing::CaptureConsole console;
};

using Lines = std::vector<std::string>;

TEST_F(ServerCommands, PreserveSetsTheNumberedRangeAndRefusesABadRangeDigit) {
  ASSERT_TRUE(bound);
  auto& ranges = target_settings().preserve_ranges;
  // The range number is the character directly after the keyword, followed by the flag and the two
  // addresses.
  EXPECT_EQ(run("preserve1 1 0x10000 0x1FFFF"), "Command Executed successfully: preserve1 1 0x10000 0x1FFFF");
  EXPECT_TRUE(ranges[1].active);
  EXPECT_EQ(ranges[1].start, 0x10000u);
  EXPECT_EQ(ranges[1].end, 0x1FFFFu);
  EXPECT_FALSE(ranges[0].active);
  EXPECT_FALSE(ranges[2].active);
  EXPECT_TRUE(printed().empty());

  // Both "$" and "0x" mark hexadecimal and bare digits are decimal, so $400 and 1024 are the same
  // address.
  EXPECT_EQ(run("preserve2 1 $400 1024"), "Command Executed successfully: preserve2 1 $400 1024");
  EXPECT_EQ(ranges[2].start, 0x400u);
  EXPECT_EQ(ranges[2].end, 1024u);

  // There are three ranges: a fourth would land on the settings after them.
  for (const char* refused :
       {"preserve3 1 0x10 0x20", "preserve 1 1 0x10 0x20", "preserve5 1 0x10 0x20", "preserve"}) {
    // The answer still says success for a refused range; only the console line tells of the error.
    // "preserve 1 1" is refused because a blank stands where the digit belongs.
    EXPECT_EQ(run(refused), std::string("Command Executed successfully: ") + refused);
    EXPECT_EQ(printed(), Lines{kPreserveError}) << refused;
    EXPECT_FALSE(target_settings().trim) << refused;
    EXPECT_FALSE(target_settings().custom_trim) << refused;
    EXPECT_EQ(target_settings().trim_reference_frequency, 0u) << refused;
    EXPECT_FALSE(target_settings().partitioning) << refused;
  }
  // The refused commands must also leave the ranges set earlier as they were.
  EXPECT_TRUE(ranges[1].active);
  EXPECT_EQ(ranges[1].start, 0x10000u);
  EXPECT_EQ(ranges[2].start, 0x400u);
  EXPECT_EQ(ranges[2].end, 1024u);

  // Switching a range off needs no addresses, so their absence is not an error here.
  run("preserve1 0");
  EXPECT_FALSE(ranges[1].active);
  EXPECT_TRUE(printed().empty());
}

TEST_F(ServerCommands, PreserveWithAnUnreadableAddressDisablesTheRange) {
  ASSERT_TRUE(bound);
  auto& range = target_settings().preserve_ranges[0];
  // The three commands have a bad end, a missing end and a bad start. A valid range is set before
  // each, since otherwise an inactive range would prove nothing.
  for (const char* command : {"preserve0 1 0x10000 0xZZ", "preserve0 1 0x10000", "preserve0 1 nope 0x20"}) {
    run("preserve0 1 0x100 0x200");
    ASSERT_TRUE(range.active);
    run(command);
    EXPECT_FALSE(range.active) << command;
    EXPECT_EQ(printed(), Lines{kPreserveError}) << command;
  }
}

// The longer keyword begins with the shorter one. Tested in the other order, this command would be
// taken as "preserve" with the range digit "p" and refused.
TEST_F(ServerCommands, PreservePartitionIsTestedBeforePreserve) {
  ASSERT_TRUE(bound);
  EXPECT_EQ(run("preservepartition 1"), "Command Executed successfully: preservepartition 1");
  EXPECT_TRUE(target_settings().preserve_partitioning);
  for (const PreserveRange& range : target_settings().preserve_ranges) EXPECT_FALSE(range.active);
  EXPECT_TRUE(printed().empty());
  run("preservepartition 0");
  EXPECT_FALSE(target_settings().preserve_partitioning);
}

TEST_F(ServerCommands, TrimAndPartitionTakeAFlagAndAValue) {
  ASSERT_TRUE(bound);
  const TargetSettings& s = target_settings();
  const struct {
    const char* command;
    bool trim, custom_trim;
    std::uint32_t reference;
    bool partitioning;
    std::uint32_t parameter;
    const char* message;
  } cases[] = {
      {"trim 1 0x2A", true, true, 42, false, 0, nullptr},
      {"trim 1", true, false, 42, false, 0, nullptr},
      {"trim 1 12x", false, false, 42, false, 0, "KV-ERROR: ERROR setting trim options."},
      {"trim 0 0x30", false, false, 42, false, 0, nullptr},
      {"partition 1 $1F", false, false, 42, true, 0x1F, nullptr},
      {"partition 1 bad", false, false, 42, false, 0x1F, "KV-ERROR: ERROR setting partition options."},
      {"partition 1", false, false, 42, false, 0x1F, "KV-ERROR: ERROR setting partition options."},
      {"partition 0", false, false, 42, false, 0x1F, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command), std::string("Command Executed successfully: ") + c.command);
    EXPECT_EQ(s.trim, c.trim) << c.command;
    EXPECT_EQ(s.custom_trim, c.custom_trim) << c.command;
    EXPECT_EQ(s.trim_reference_frequency, c.reference) << c.command;
    EXPECT_EQ(s.partitioning, c.partitioning) << c.command;
    EXPECT_EQ(s.partition_parameter, c.parameter) << c.command;
    EXPECT_EQ(printed(), c.message ? Lines{c.message} : Lines{}) << c.command;
  }
}

TEST_F(ServerCommands, SelectCoreCountsFromOneAndAZeroFlagChangesNothing) {
  ASSERT_TRUE(bound);
  // With flag 0 the core number 3 is ignored and core 1 stays current.
  run("selectcore 0 3");
  EXPECT_EQ(current_core(), 1);
  EXPECT_EQ(run("selectcore 1 2"), "Command Executed successfully: selectcore 1 2");
  EXPECT_EQ(current_core(), 2);
  run("selectcore 1 core");  // not a number: the first core
  EXPECT_EQ(current_core(), 1);
}

// The server reads the session library's core each time and keeps no copy.
TEST_F(ServerCommands, TheSessionLibrarysCoreOutsideZeroToFourteenIsCoreOne) {
  ASSERT_TRUE(bound);
  // The ends 0 and 14 are kept, while 15, -1 and 1000 fall back to core 1. The valid 2 after them
  // shows that the fallback does not stick.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0},    {14, 14}, {15, 1}, {-1, 1},
                                                         {1000, 1}, {2, 2},   {1, 1}};
  for (const auto& [selected, current] : cases) {
    select_core(selected);
    EXPECT_EQ(current_core(), current) << selected;
  }
  // The fixture's destructor unbinds once more after this.
  unbind_session_library();
  EXPECT_EQ(current_core(), 1) << "no session library";
}

TEST_F(ServerCommands, AttachRefreshViewsAndSkipResumeMarkTheCurrentCore) {
  ASSERT_TRUE(bound);
  for (const char* command : {"attach", "refreshviews", "skipresume"}) {
    // Both cores are cleared in every round, so a mark left by the previous command cannot pass
    // for this one's. Core 2 is selected so that marking core 1 by habit would be noticed.
    reset_core_debug_info(1);
    reset_core_debug_info(2);
    run("selectcore 1 2");
    EXPECT_EQ(run(command), std::string("Command Executed successfully: ") + command);
    EXPECT_TRUE(core_debug_info(2).skip_resume) << command;
    EXPECT_FALSE(core_debug_info(1).skip_resume) << command;
  }
}

TEST_F(ServerCommands, SemihostingReachesItsHookOnlyWhenOneIsInstalled) {
  ASSERT_TRUE(bound);
  // Without a hook the command counts as unknown, although the keyword is known.
  EXPECT_EQ(run("semihosting 1 4444"), "Unrecognized Command: semihosting 1 4444");
  // The hook's lambda captures nothing, so its arguments are passed out through static variables.
  static std::int32_t mode;
  static std::uint32_t port;
  set_semihosting_hook([](std::int32_t m, std::uint32_t p) {
    mode = m;
    port = p;
  });
  const struct {
    const char* command;
    std::int32_t mode;
    std::uint32_t port;
  } cases[] = {{"semihosting 1 4444", 1, 4444}, {"semihosting 2", 2, 0}, {"semihosting x 0x10", -1, 16}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.command), std::string("Command Executed successfully: ") + c.command);
    EXPECT_EQ(mode, c.mode) << c.command;
    EXPECT_EQ(port, c.port) << c.command;
  }
}

TEST_F(ServerCommands, KeywordsAreCaseSensitivePrefixesAndOthersAreUnknown) {
  ASSERT_TRUE(bound);
  // The capital letter alone makes the keyword unknown, and the trim setting stays untouched.
  EXPECT_EQ(run("Trim 1"), "Unrecognized Command: Trim 1");
  EXPECT_EQ(run("frobnicate now"), "Unrecognized Command: frobnicate now");
  EXPECT_FALSE(target_settings().trim);
  EXPECT_EQ(run("go"), "Command Executed successfully: go");  // the session library's own
}

}  // namespace
}  // namespace kv::gdbserver
