// Puts every unit into its load-time state for one test (reset_all_units)
// and installs a fake clock and an empty host; everything is reset again at
// the end.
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

class SharedSandbox {
 public:
  SharedSandbox();
  ~SharedSandbox();
  SharedSandbox(const SharedSandbox&) = delete;
  SharedSandbox& operator=(const SharedSandbox&) = delete;

  // Every unit back to its load-time state in the middle of a test, the fake
  // clock installed again (the host is not: install it again where needed).
  void restart();

  FakeClock clock;
  FakeHost host;
};

}  // namespace kv::testing
