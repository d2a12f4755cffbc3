// A command line that begins with a core's name, with a two-core device
// description read by the back end's parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/arm/ddf_parser.h"
#include "kv/command/core_prefix.h"
#include "kv/command_exception.h"
#include "kv/current_core.h"

namespace commandtest {
namespace {

using namespace kv::command;

class CorePrefixTest : public CommandTest {
 protected:
  CorePrefixTest() {
    // Records each core the hook is called with, in order, so a test sees the switches themselves
    // and not just the final core.
    kv::set_arm_select_core_hook([this](std::uint32_t core) { switches.push_back(core); });
  }
  void two_cores(const std::string& second_name) {
    kv::arm::parse_device_description_text("[runControl]\nnumcores=2\ncore1Name=Main\ncore2Name=" +
                                           second_name);
  }
  std::vector<std::uint32_t> switches;
};

TEST_F(CorePrefixTest, WithOneCoreNothingSwitchesAndLinesStayAsTheyAre) {
  kv::arm::parse_device_description_text("[runControl]\ncore1Name=Main");
  // With a single core described, selecting core 2 has no effect. The name "main" is known, yet it
  // stays in the line.
  kv::select_core(2);
  std::string line = "main rem";
  EXPECT_EQ(select_core_by_prefix(line), kNoPreviousCore);
  EXPECT_EQ(line, "main rem");
  EXPECT_EQ(kv::get_current_core(), 1u);
  EXPECT_TRUE(switches.empty());
}

TEST_F(CorePrefixTest, APrefixCutsTheNameAndSwitchesOnlyToAnotherCore) {
  two_cores("Aux");
  struct Case {
    const char* line;
    const char* rest;
    std::int32_t previous;
    std::uint32_t current;
  };
  // The third column is the core to go back to. "MAIN" names the core that is already current, so
  // the name is cut but nothing is switched and there is no core to return to. A name later in the
  // line, as in "rem aux", does not count.
  const Case cases[] = {
      {"aux rem x", " rem x", 1, 2},
      {"AUXILIARY", "ILIARY", 1, 2},  // a plain prefix, also inside a longer word
      {"MAIN rem", " rem", kNoPreviousCore, 1},
      {"rem aux", "rem aux", kNoPreviousCore, 1},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(select_core_by_prefix(line), c.previous) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
    EXPECT_EQ(kv::get_current_core(), c.current) << c.line;
    EXPECT_EQ(kv::get_debug_info_core(), c.current) << c.line;
    // Each row must start on core 1, or the expected previous core would depend on the row before.
    kv::select_core(1);
  }
  // Only the first two rows switch, each to 2 and back to 1. Selecting core 1 while it is current
  // does not reach the hook.
  EXPECT_EQ(switches, (std::vector<std::uint32_t>{2, 1, 2, 1}));
  // With two cores the valid numbers are 1 and 2; a number on either side leaves the current core
  // as it was.
  for (std::uint8_t outside : {0, 3}) {
    kv::select_core(outside);
    EXPECT_EQ(kv::get_current_core(), 1u);
  }
}

TEST_F(CorePrefixTest, ALineRunsOnThePrefixedCoreAndTheCoreBeforeIsCurrentAfterwards) {
  two_cores("Aux");
  std::vector<std::uint32_t> cores_seen;
  // Samples the core while the command is writing its output, because by the time run returns core
  // 1 is current again.
  on_output([&](const std::string&) { cores_seen.push_back(kv::get_current_core()); });
  EXPECT_EQ(run("aux rem on the second core"), 0);
  EXPECT_EQ(cores_seen, std::vector<std::uint32_t>{2});
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_TRUE(texts()[0].starts_with("rem on the second core"));
  EXPECT_EQ(kv::get_current_core(), 1u);
}

TEST_F(CorePrefixTest, TheStretchSelectsTheCoreBeforeOnlyWhenItsPrefixSwitched) {
  two_cores("Aux");
  {
    std::string line = "aux rem";
    const PrefixedCoreStretch stretch(line);
    EXPECT_EQ(kv::get_current_core(), 2u);
  }
  EXPECT_EQ(kv::get_current_core(), 1u);
  EXPECT_EQ(switches, (std::vector<std::uint32_t>{2, 1}));
  {
    // The prefix names the current core, so the stretch has nothing to go back to and its end must
    // leave the command's own move to core 2 alone.
    std::string line = "main rem";
    const PrefixedCoreStretch stretch(line);
    kv::select_core(2);  // the command itself moves the core
  }
  EXPECT_EQ(kv::get_current_core(), 2u);
}

TEST_F(CorePrefixTest, ACommandExceptionStillMakesTheCoreBeforeCurrent) {
  two_cores("Aux");
  // The exception leaves run, so the way back to core 1 has to work on that path as well, for both
  // records of the current core checked below.
  EXPECT_THROW(run("aux quit"), kv::CommandException);
  EXPECT_EQ(kv::get_current_core(), 1u);
  EXPECT_EQ(kv::arm_current_core(), 1u);
}

}  // namespace
}  // namespace commandtest
