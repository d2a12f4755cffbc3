// A test suite on one emulated target, started before its first test and
// stopped after its last.
#pragma once

#include <gtest/gtest.h>

#include "emulated_server_target.h"

namespace kv::gdbserver::testing {

class EmulatedTargetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { target = new EmulatedServerTarget(); }
  static void TearDownTestSuite() {
    delete target;
    target = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(target->connected()); }

  static inline EmulatedServerTarget* target = nullptr;
};

}  // namespace kv::gdbserver::testing
