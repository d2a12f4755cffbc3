/*
 * Captures what the linked library's debug log functions write and checks that both lines carry
 * the expected tag, the second one after five spaces.
 */
#include <gtest/gtest.h>

#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/trace_log.h"

TEST(KV_TAG_SUITE, CallbackLinesCarryTheTagOfTheLinkedLibrary) {
  kv::testing::SharedSandbox sandbox;
  kv::testing::CapturingLogSink sink;
  kv::debug_log_enter("routine");
  kv::debug_log("hello");
  ASSERT_EQ(sink.lines().size(), 2u);
  EXPECT_EQ(sink.lines()[0], std::string(KV_EXPECTED_TAG) + "routine");
  EXPECT_EQ(sink.lines()[1], std::string("     ") + KV_EXPECTED_TAG + "hello");
}
