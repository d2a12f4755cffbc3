// Z and z on the real stack down to the emulated Cortex-M4: what reaches
// the FPB and DWT comparators, and what the client is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "capture_console.h"
#include "emulated_server_target.h"
#include "kv/gdbserver/rsp_breakpoints.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kvfw/firmware.h"

namespace kv::gdbserver {
namespace {

class RspBreakpoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { target = new testing::EmulatedServerTarget(); }
  static void TearDownTestSuite() {
    delete target;
    target = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(target->connected());
    breakpoint_write_failed() = false;
  }

  std::string ask(std::string_view payload) { return dispatch_packet(flags, payload).data; }
  bool console_has(std::string_view line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }
  // The emulated core runs a slice at each look, so a few looks see a stop.
  bool halts_by_itself() {
    for (int look = 0; look < 200; ++look)
      if (session_api().target_running() == 0) return true;
    return false;
  }
  std::uint32_t preference() {
    std::uint32_t value = 99;
    session_api().special_features(kBreakpointKindPreference, 0, &value);
    return value;
  }
  static testing::EmulatedServerTarget* target;
  ConnectionFlags flags;
  testing::CaptureConsole console;
};

testing::EmulatedServerTarget* RspBreakpoints::target = nullptr;

TEST_F(RspBreakpoints, SoftwareAndHardwareBreakpointsAreSetAndRemoved) {
  const struct {
    const char* set;
    const char* remove;
  } cases[] = {{"Z0,100,2", "z0,100,2"}, {"Z1,104,2", "z1,104,2"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ask(c.set), "OK") << c.set;
    EXPECT_EQ(preference(), 0u) << c.set;
    EXPECT_EQ(ask(c.remove), "OK") << c.remove;
  }
  EXPECT_FALSE(breakpoint_write_failed());
}

TEST_F(RspBreakpoints, WatchpointsStopTheFirmwareAndTheStopReplyNamesThem) {
  const std::string counter = big_endian_hex(KVFW_M4_COUNTER, 4);
  const struct {
    char type;
    const char* field;
  } cases[] = {{'2', "watch:"}, {'4', "awatch:"}};
  for (const auto& c : cases) {
    const std::string args = std::string(1, c.type) + "," + counter + ",4";
    ASSERT_EQ(ask("Z" + args), "OK") << args;
    ask("c");
    ASSERT_TRUE(halts_by_itself()) << args;
    EXPECT_EQ(target->probe().core().last_halt_reason(), kvemu::cortex_m::HaltReason::watchpoint) << args;
    EXPECT_EQ(stop_reply(), "T05" + std::string(c.field) + counter + ";") << args;
    EXPECT_EQ(stop_reply(), "T05") << "the debug event is cleared once reported";
    ASSERT_EQ(ask("z" + args), "OK") << args;
  }
  ask("c");
  EXPECT_FALSE(halts_by_itself());
  ASSERT_EQ(session_api().target_halt(), 1);
}

// With several watchpoints set, the one that hit is named, also after a stop
// of another kind (the debug library takes the comparators off at every stop).
TEST_F(RspBreakpoints, WithSeveralWatchpointsTheStopReplyNamesTheOneThatHit) {
  const std::string counter = big_endian_hex(KVFW_M4_COUNTER, 4);
  const std::string flag = big_endian_hex(KVFW_M4_BREAK_FLAG, 4);
  // Past .bss: not even the start-up code writes there.
  const std::string never_written = big_endian_hex(KVFW_M4_BSS_END + 0x100, 4);
  const struct {
    std::vector<std::string> set;
    std::string field;
  } cases[] = {
      {{"2," + never_written + ",4", "2," + counter + ",4"}, "watch:" + counter},
      {{"2," + never_written + ",4", "3," + flag + ",4"}, "rwatch:" + flag},
      {{"3," + never_written + ",4", "4," + counter + ",4"}, "awatch:" + counter},
  };
  for (const auto& c : cases) {
    for (const std::string& args : c.set) ASSERT_EQ(ask("Z" + args), "OK") << args;
    ask("c");
    ASSERT_EQ(session_api().target_halt(), 1) << c.field;
    stop_reply();
    for (int stop = 0; stop < 2; ++stop) {
      ask("c");
      ASSERT_TRUE(halts_by_itself()) << c.field;
      EXPECT_EQ(stop_reply(), "T05" + c.field + ";") << "stop " << stop;
    }
    for (const std::string& args : c.set) ASSERT_EQ(ask("z" + args), "OK") << args;
  }
}

// GDB steps over a watched store (next, stepi) and takes the watchpoint from the step's stop reply.
TEST_F(RspBreakpoints, AStepOverAWatchedStoreReportsTheWatchpoint) {
  const std::string counter = big_endian_hex(KVFW_M4_COUNTER, 4);
  constexpr int kStepsOfTwoLoopPasses = 400;
  ASSERT_EQ(ask("Z2," + counter + ",4"), "OK");
  std::string reply;
  for (int step = 0; step < kStepsOfTwoLoopPasses && reply.find("watch:") == std::string::npos; ++step)
    reply = ask("s");
  EXPECT_EQ(reply, "T05watch:" + counter + ";");
  ASSERT_EQ(ask("z2," + counter + ",4"), "OK");
  for (int step = 0; step < kStepsOfTwoLoopPasses; ++step) ASSERT_EQ(ask("s"), "T05") << "step " << step;
}

// The DWT watches aligned power-of-two blocks only: anything else is refused
// when GDB sets it, not found out when the core resumes and no stop can come.
TEST_F(RspBreakpoints, AWatchedRangeTheDwtCannotMatchIsRefused) {
  const std::uint32_t counter = KVFW_M4_COUNTER;
  const struct {
    std::uint32_t address;
    std::uint32_t length;
    const char* reply;
  } cases[] = {
      {counter, 4, "OK"}, {counter & ~7u, 8, "OK"}, {counter, 1, "OK"},
      {counter, 3, "E06"}, {counter + 2, 4, "E06"}, {counter, 30, "E06"},
  };
  for (const auto& c : cases) {
    const std::string args = "2," + big_endian_hex(c.address, 4) + "," + big_endian_hex(c.length, 1);
    EXPECT_EQ(ask("Z" + args), c.reply) << args;
    ask("z" + args);
  }
}

TEST_F(RspBreakpoints, MalformedPacketsGetErrorsAndSetNothing) {
  const struct {
    const char* payload;
    const char* reply;
  } cases[] = {
      {"Z5,100,2", "E06"},       {"z5,100,2", "E07"}, {"Z-1,100,2", "E06"},
      {"z-1,100,2", "E07"},      {"Zq,100,2", "E06"}, {"zq,100,2", "E07"},
      {"Z0,10x,2", "E06"},       {"Z0,100", "E06"},   {"z0", "E07"},
      {"Z0,100000100,2", "E06"},  // a 64-bit address is never cut to 32 bits
      {"z0,000000100,2", "E07"},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.payload), c.reply) << c.payload;
  EXPECT_TRUE(console_has("KV-ERROR: ERROR Setting breakpoint - Bad Parameters"));
  EXPECT_TRUE(console_has("KV-ERROR: ERROR Removing breakpoint - Bad Parameters"));
  EXPECT_TRUE(console_has("Error setting 64-bit BP @100000100"));
  EXPECT_TRUE(console_has("Error removing 64-bit BP @000000100"));
  EXPECT_EQ(ask("z0,100,2"), "OK");  // nothing was set at the cut address
  EXPECT_TRUE(console_has("Error removing BP @100"));
}

TEST_F(RspBreakpoints, ABreakpointTheTargetRefusesIsAnErrorAndWarnsAtTheNextResume) {
  EXPECT_EQ(ask("Z1,30000000,2"), "E06");  // beyond the code region the comparators reach
  EXPECT_TRUE(console_has("Error Setting Hardware BP @30000000"));
  EXPECT_TRUE(breakpoint_write_failed());
  ask("c");
  ASSERT_EQ(session_api().target_halt(), 1);
  ask("c");
  ASSERT_EQ(session_api().target_halt(), 1);
  EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(),
                       "Warning - Not all breakpoints could be written."),
            1);
}

}  // namespace
}  // namespace kv::gdbserver
