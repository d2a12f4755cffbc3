// The host menu's programmer entries and the mode switch, in-process on the
// scripted programming library: the expert-mode programmer's commands and
// failures, when its entry is offered, and the loaded image that a mode
// switch programs again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_fixture.h"
#include "kv/session/session_core.h"
#include "session_expert_programmer.h"
#include "session_information.h"
#include "session_mode_selection.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

using session::session_core;
using testing::Bytes;
using testing::kRamStart;
using testing::StateEntry;
using Commands = std::vector<std::string>;

const StateEntry kReset{engine::tgt_Reset, ""};
constexpr const char* kExpertKeys = "PROG_INTERACTIVE=expert\n";

// The interactive library gets its name from the description: the key's value expert stands for
// eclipse_expert.so. It has to be in place, and the key in the description, before a test runs the
// entry; the calls made on the way are then forgotten.
class ExpertProgrammer : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    install_library(KV_STANDIN_PROG_SCRIPT, "eclipse_expert.so");
    start_session(kExpertKeys);
    forget_calls();
  }
};

TEST_F(ExpertProgrammer, ResetsLoadsTheAlgorithmResetsAgainAndReportsTheReset) {
  expert_mode_programmer(kExpertProgrammerEntry, 0x100);
  EXPECT_EQ(programmer_commands(), (Commands{"RE", choose(), "RE"}));
  EXPECT_EQ(programming_calls().back(), "prog_close_interface") << "unloaded again";
  // The programmer receives two resets, but the host is told of the reset only once.
  EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset}));
  EXPECT_FALSE(session_core().expert_programmer_running);
  EXPECT_EQ(error_lines(""), 0) << ::testing::PrintToString(sandbox.host.output());
}

// Unlike a download, this run does not stop at a failed command: the three commands are sent in
// either case. The reset is sent twice and fails twice, hence two lines; the algorithm is loaded
// once, hence one.
TEST_F(ExpertProgrammer, FailedCommandsSayWhatFailedAndTheRunGoesOn) {
  struct Case {
    const char* script;
    const char* line;
    int lines;
  };
  const Case cases[] = {
      {"RE 4\n", "Error Resetting device for programming.", 2},
      {"CM 1\n", "Error loading programming algorithm - load aborted.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    script(c.script);
    forget_calls();
    sandbox.host.clear_output();
    expert_mode_programmer(kExpertProgrammerEntry, 0x100);
    EXPECT_EQ(error_lines(c.line), c.lines);
    EXPECT_EQ(programmer_commands(), (Commands{"RE", choose(), "RE"}));
    EXPECT_EQ(state_ring(), (std::vector<StateEntry>{kReset}));
  }
}

TEST_F(ExpertProgrammer, ALibraryThatDoesNotLoadRunsNothing) {
  // No eclipse_absent.so exists, so the load fails by name. The session has to start again to read
  // the changed key.
  describe(testing::kDevice, std::string(testing::kDeviceKeys) + "PROG_INTERACTIVE=absent\n");
  ASSERT_EQ(start(), 1);
  engine::clear_state_ring();
  forget_calls();
  sandbox.host.clear_output();
  expert_mode_programmer(kExpertProgrammerEntry, 0x100);
  EXPECT_TRUE(host_said("Programming DLL " + support_folder() + "eclipse_absent.so not found."));
  EXPECT_TRUE(programming_calls().empty());
  EXPECT_TRUE(state_ring().empty()) << "the target was not reset";
  // A flag left behind would make the next download choose the interactive library, so it must be
  // cleared on the failing way out too.
  EXPECT_FALSE(session_core().expert_programmer_running) << "a later download loads the ordinary library";
}

TEST_F(ExpertProgrammer, NothingRunsWhileTheSessionCloses) {
  session_core().closing = true;
  expert_mode_programmer(kExpertProgrammerEntry, 0x100);
  // Put back before the check, so that the fixture closes a session in its ordinary state whatever
  // the result.
  session_core().closing = false;
  EXPECT_TRUE(programming_calls().empty());
}

// The entry needs both the in-circuit mode and a usable library. The keys tried cover a
// description without the entry, a library that is not there, and a name that holds a path.
TEST_F(ExpertProgrammer, IsOfferedForAPresentInteractiveLibraryInInCircuitDebugOnly) {
  EXPECT_TRUE(expert_programmer_available());
  session_core().current_debug_mode = session::ICS;
  EXPECT_FALSE(expert_programmer_available());
  session_core().current_debug_mode = session::DUV;
  for (const char* keys : {"", "PROG_INTERACTIVE=absent\n", "PROG_INTERACTIVE=../Kelvane/expert\n"}) {
    SCOPED_TRACE(keys);
    describe(testing::kDevice, std::string(testing::kDeviceKeys) + keys);
    ASSERT_EQ(start(), 1);
    EXPECT_FALSE(expert_programmer_available());
  }
}

// The image of the last download is kept after it ends, and a mode switch takes it from there. The
// tests need no second download for the flash to be programmed again.
class ModeSwitch : public testing::DownloadFixture {
 protected:
  void SetUp() override { start_session(); }
};

TEST_F(ModeSwitch, ProgramsTheLoadedImageAgain) {
  ASSERT_EQ(download({{0x1000, Bytes(0x40, 0xA5)}, {kRamStart, Bytes{1, 2, 3, 4}}}), 1u);
  const Commands first_run = programmer_commands();
  // Without this, a first run that sent nothing would match a switch that sends nothing, and the
  // test would pass for no reason.
  ASSERT_FALSE(first_run.empty());
  forget_calls();
  engine::clear_state_ring();
  select_debug_mode(session::DUV, 0);
  EXPECT_EQ(session_core().current_debug_mode, session::DUV);
  EXPECT_EQ(programmer_commands(), first_run);
  EXPECT_EQ(target_bytes(kRamStart, 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(state_ring(),
            (std::vector<StateEntry>{kReset, {engine::tgt_Message, "Flash Programming Successful."}}));
}

// Two conditions keep the programmer out: no image since the session started, or the feature gate.
// The first case must also stay quiet, without the warning that an empty download prints.
TEST_F(ModeSwitch, LeavesTheFlashAloneWithoutAnImageOrWhenGated) {
  select_debug_mode(session::DUV, 0);
  EXPECT_TRUE(programming_calls().empty()) << "no image";
  EXPECT_FALSE(host_said("Warning: No data was programmed in FLASH"));

  ASSERT_EQ(download({{0x1000, Bytes(0x40, 0xA5)}}), 1u);
  session_record().feature_gate = true;
  session_record().state.current_architecture_type = ARCHARM;
  // Confirms that the gate and the architecture together switch the feature on; otherwise the
  // empty call list below would prove nothing about it.
  ASSERT_TRUE(features_supported(kFeatureGatedImageReprogramming));
  forget_calls();
  select_debug_mode(session::DUV, 0);
  EXPECT_TRUE(programming_calls().empty()) << "the feature gate keeps the flash";
  session_record().feature_gate = false;
}

}  // namespace
}  // namespace kv::sessionlib
