// The target connection after start-up: a failed entry into debug mode, the
// recovery with the assistant's answers or with nobody to ask, the check
// after every command, and the connection commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant_host.h"
#include "engine_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/current_core.h"
#include "kv/debugcore_api.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/engine/target_state.h"
#include "kv/probe/connection_assistant.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/make_core_current.h"
#include "recording_services.h"

namespace {

using enginetest::EngineTarget;
using probetest::AssistantHost;
using namespace kv::engine;

// The callback compares the whole line, so the leading letter, the two bell characters and the
// newline all have to match. The later count searches for a part of the text that ends before the
// bells.
constexpr const char* kMessage60 = "ECan not enter background mode\a\a.\n";

class TargetConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t.init_interface()); }
  // With the acknowledgement withheld, the debug port never reports power and the entry into debug
  // mode fails although the probe is still plugged in.
  void refuse_debug_power(bool refuse) {
    t.probe().target().debug_port().config().acknowledges_power_up = !refuse;
  }
  EngineTarget t;
};

// The debug port grants power only once message 60 has reached the host, so
// the second try can only succeed if it comes after the message.
TEST_F(TargetConnectionTest, AFailedEntryIntoDebugModeWritesMessage60BeforeTheSecondTry) {
  refuse_debug_power(true);
  t.records().on_output([this](const char* text) {
    if (std::string(text) == kMessage60) refuse_debug_power(false);
  });
  // Leaves only the lines of this attempt, so the count of one shows that the message is not
  // repeated for the second try.
  t.host().clear_output();
  connect_and_halt();
  EXPECT_EQ(t.output_lines_with("Can not enter background mode"), 1);
  EXPECT_TRUE(t.core_halted());
  EXPECT_FALSE(connection_aborted()) << "no recovery needed";
}

// One row of the recovery test: the answers given, and what must follow from them. The number of
// requests is checked separately, so an assistant shown too often fails even when the connection
// comes back.
struct Answers {
  const char* name;
  std::vector<std::int32_t> results;  // assistant results, in order
  bool connects;
  std::size_t requests;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const Answers& a, std::ostream* out) { *out << a.name; }

class RecoveryTest : public ::testing::TestWithParam<Answers> {};

// Debug power is refused until the assistant has been answered as often as
// the row says; a refresh shows the assistant again, go on reconnects, give
// up ends the session.
TEST_P(RecoveryTest, TheAssistantsAnswersDecide) {
  const Answers& a = GetParam();
  EngineTarget t;
  AssistantHost assistant(t.host());
  // The answers are lined up before init_interface, because the recovery runs inside that call and
  // the test can't step in.
  for (std::int32_t result : a.results)
    assistant.answer(AssistantHost::reply(static_cast<std::uint8_t>(result), 0, 0));
  t.probe().target().debug_port().config().acknowledges_power_up = false;
  t.records().on_exchange([&] {
    // True when just the last answer is still to come: with one result while no request is
    // recorded, with refresh then go on once one is recorded, as 1 + 1 equals 2. In the give-up
    // row it stores false, so power stays refused.
    if (assistant.request_bodies().size() + 1 == a.results.size())
      t.probe().target().debug_port().config().acknowledges_power_up = a.connects;
  });
  EXPECT_EQ(t.init_interface(), a.connects);
  EXPECT_EQ(assistant.request_bodies().size(), a.requests);
  EXPECT_EQ(connection_aborted(), !a.connects);
  EXPECT_EQ(t.state().exception_flag, a.connects ? 0 : 1);
  EXPECT_EQ(t.core_halted(), a.connects);
}

// The last argument turns each name into part of the test's name, so names have to be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Answers, RecoveryTest,
                         ::testing::Values(Answers{"give_up", {kv::probe::kAssistantGiveUp}, false, 1},
                                           Answers{"go_on", {kv::probe::kAssistantGoOn}, true, 1},
                                           Answers{"refresh_then_go_on",
                                                   {kv::probe::kAssistantRefresh, kv::probe::kAssistantGoOn},
                                                   true,
                                                   2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the assistant nobody answers: the recovery tries a few times, then
// ends as a give-up does, well within its time-out.
TEST_F(TargetConnectionTest, RecoveryWithNobodyToAskIsBounded) {
  AssistantHost assistant(t.host());
  t.unplug();
  // The sink has to exist before the recovery starts, or the line about giving up would be missed.
  kv::testing::CapturingLogSink log;
  // Start and end are read from the target's clock, the same one for both, and their difference
  // must stay within the limit for an unattended recovery.
  const std::int64_t start = t.clock().now();
  show_communication_dialog();
  EXPECT_TRUE(assistant.request_bodies().empty());
  EXPECT_TRUE(connection_aborted());
  EXPECT_EQ(t.state().exception_flag, 1);
  EXPECT_TRUE(enginetest::logged(log, "recover_communication: connection given up"));
  EXPECT_LE(t.clock().now() - start, kUnattendedRecoveryMicroseconds);
}

TEST_F(TargetConnectionTest, TheRecoveryOffersToStopAResetScriptThatMayHaveCausedTheLoss) {
  enginetest::RecordingServices services;
  // A running script is what brings in the two script calls. The main reset script is disabled
  // before the running files are aborted, and the connection then succeeds because the probe was
  // never unplugged.
  services.scripts_running = true;
  // Declared after the services, so it is destroyed first and the installed services are never
  // left pointing at a dead object.
  ScopedConnectionServices use(services);
  show_communication_dialog();
  EXPECT_EQ(services.names(), (std::vector<std::string>{"disable_main_reset_script", "abort_macro_files"}));
  EXPECT_TRUE(t.core_halted());
  EXPECT_FALSE(connection_aborted());
}

TEST_F(TargetConnectionTest, TheCheckAfterACommandReportsALostCoreOnlyWhenAsked) {
  EXPECT_TRUE(check_communication(true));
  t.unplug();
  // No exchange has taken place since the unplug, so the state is set by hand. The check returns
  // false either way; its argument decides only whether the error line is written.
  kv::arm::current_core_runtime().processor_state = kv::arm::NotConnected;
  EXPECT_FALSE(check_communication(false));
  EXPECT_EQ(t.output_lines_with(kCommunicationError), 0);
  EXPECT_FALSE(check_communication(true));
  EXPECT_EQ(t.output_lines_with(kCommunicationError), 1);
}

TEST_F(TargetConnectionTest, ResetHaltsTheCoreAgainAndTellsTheHost) {
  t.probe().core().run_for(5000);
  // Puts a different state on top and clears the refresh request, so the text and the request
  // found afterwards must come from reset_command.
  push_target_state(tgt_Reset, "tgt_Reset");
  clear_refresh_request();
  t.host().clear_output();
  reset_command();
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(peek_last_state_text(), "A user initiated Reset has occured.");
  EXPECT_EQ(t.output_lines_with("UCPU reset by debugger."), 1);
  EXPECT_TRUE(refresh_requested());
}

// RESETTYPE CORE on a multi-core device makes RESET reset a current core
// other than core 1 alone; core 1 still gets the whole connect.
TEST_F(TargetConnectionTest, ResetTypeChoosesACoreResetOnMultiCoreDevices) {
  // The first two cases keep the system reset: one has no word, the other a single core. The word
  // is matched in any case, as core, Core and CORE show. A null line means that the output is not
  // checked.
  struct Case {
    std::vector<std::string> words;
    std::int32_t cores;
    bool core_reset;
    const char* line;
  };
  const Case cases[] = {
      {{"RESETTYPE"}, 2, false, "EUnrecognizable or improper parameter value.\n"},
      {{"RESETTYPE", "core"}, 1, false, "USingle core processor detected. Issuing system reset.\n"},
      {{"RESETTYPE", "Core"}, 2, true, nullptr},
      {{"RESETTYPE", "system"}, 2, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "no word");
    // Each case starts from the system reset on two cores, so a core reset chosen by the previous
    // case can't carry over. The case's own core count is set only afterwards.
    kv::arm::arm_device_settings().numcores = 2;
    resettype_command(std::vector<std::string>{"RESETTYPE", "system"});
    kv::arm::arm_device_settings().numcores = c.cores;
    t.host().clear_output();
    resettype_command(c.words);
    EXPECT_EQ(reset_type_core(), c.core_reset);
    if (c.line != nullptr) {
      ASSERT_FALSE(t.host().output().empty());
      EXPECT_EQ(t.host().output().front(), c.line);
    }
  }
  kv::arm::arm_device_settings().numcores = 2;
  resettype_command(std::vector<std::string>{"RESETTYPE", "CORE"});
  // Core 2 takes the short path and calls no service, so its list stays empty; core 1 goes through
  // connect_and_halt, which does call one. New services for each core keep the two lists apart.
  for (std::uint32_t core : {2u, 1u}) {
    SCOPED_TRACE(core);
    enginetest::RecordingServices services;
    ScopedConnectionServices use(services);
    kv::testing::make_core_current(core);
    reset_command();
    EXPECT_EQ(services.names().empty(), core == 2) << "connect_and_halt refreshes after the stop";
  }
}

TEST_F(TargetConnectionTest, ResetCoreHaltsACoreThatIsNotHalted) {
  // Writes the Cortex-M debug halting control register: the upper half is the write key, and the
  // low bits keep debug enabled without asking for a halt, so the core runs.
  t.probe().core().write(0xE000EDF0, 4, 0xA05F0001);
  ASSERT_FALSE(t.core_halted());
  resetcore_command();
  EXPECT_TRUE(t.core_halted());
}

TEST_F(TargetConnectionTest, AnAbsentParallelPortLeavesTheConnectionAsItWas) {
  for (std::uint16_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    t.host().clear_output();
    lpt_command(n);
    EXPECT_EQ(t.host().output(),
              std::vector<std::string>{"ULPT" + std::to_string(n) + " does not exist, try again\n"});
  }
  // The one USB handle from SetUp is still open: the failed port choice neither closed it nor
  // opened another.
  EXPECT_EQ(t.open_usb_handles(), 1u);
  EXPECT_TRUE(check_communication(true));
}

}  // namespace
