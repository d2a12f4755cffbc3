// Puts the shared units into their load-time state for one test and installs
// a fake clock and an empty host; everything is reset again at the end.
//
//   TEST(Something, Works) {
//     kv::testing::SharedSandbox sandbox;
//     sandbox.host.set_folder("/opt/x/lib.so");
//     sandbox.host.install();
//     ...
//   }
#pragma once

#include "kv/testing/fake_clock.h"
#include "kv/testing/fake_host.h"
#include "kv/time_base.h"

namespace kv::testing {

// Every unit's state to its load-time values, monotonic clock, no host.
void reset_shared_units();

class SharedSandbox {
 public:
  SharedSandbox();
  ~SharedSandbox();
  SharedSandbox(const SharedSandbox&) = delete;
  SharedSandbox& operator=(const SharedSandbox&) = delete;

  FakeClock clock;
  FakeHost host;
};

}  // namespace kv::testing
