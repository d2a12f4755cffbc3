// The settle loop on a session library whose target state never settles:
// it gives up after its bound on the fake clock, sleeping between polls,
// and reports no stop.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>

#include "capture_console.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/fake_clock.h"
#include "kv/time_base.h"

namespace kv::gdbserver {
namespace {

std::uint32_t state_polls() {
  void* library = dlopen(KV_SESSIONLIB_UNSETTLED, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return 0;
  const auto polls = reinterpret_cast<std::uint32_t (*)()>(dlsym(library, "kvstandin_state_polls"));
  const std::uint32_t count = polls != nullptr ? polls() : 0;
  dlclose(library);
  return count;
}

TEST(SettleLoop, AStateThatKeepsChangingEndsTheLoopAfterItsBoundWithSleeps) {
  ASSERT_TRUE(bind_session_library(KV_SESSIONLIB_UNSETTLED));
  kv::testing::FakeClock fake;
  ScopedClock installed(fake);
  testing::CaptureConsole console;
  CoreDebugInfo& record = core_debug_info(current_core());
  record.running = true;

  check_running_target_stopped(ConnectionFlags{});

  const auto limit = std::chrono::microseconds(kSettleLimit).count();
  EXPECT_GE(fake.now(), limit);
  EXPECT_LT(fake.now(), limit + 2 * std::chrono::microseconds(kSettlePoll).count());
  EXPECT_GE(fake.slept(), limit);
  const std::uint32_t polls = state_polls();
  EXPECT_GT(polls, 100u);
  EXPECT_LT(polls, 1000u);  // one poll per pause, no spinning
  EXPECT_TRUE(record.running) << "no stop is reported for a target that did not settle";
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "KV-ERROR: Target state did not settle; checking again after the next packet.");
  reset_core_debug_info(current_core());
  unbind_session_library();
}

}  // namespace
}  // namespace kv::gdbserver
