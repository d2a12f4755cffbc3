#include "kv/gdbserver/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kv::gdbserver {
namespace {

// Each case in a child of its own: the handler's record lasts for the process.
TEST(StopSignals, TheFirstSignalIsRecordedAndTheSecondHaltsAtOnce) {
  const struct {
    int first;
    int second;
    StopRequest recorded;
  } cases[] = {
      {SIGINT, SIGINT, StopRequest::ctrl_c},
      {SIGTERM, SIGTERM, StopRequest::sigterm},
      {SIGINT, SIGTERM, StopRequest::ctrl_c},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EXIT(
        {
          install_stop_signal_handlers();
          if (stop_request() != StopRequest::none) std::_Exit(1);
          std::raise(c.first);
          if (stop_request() != c.recorded) std::_Exit(2);
          std::raise(c.second);
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(kExitForcedHalt), "");
  }
}

}  // namespace
}  // namespace kv::gdbserver
