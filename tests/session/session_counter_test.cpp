// The session bookkeeping exports: a counter from 200 and fixed answers.
#include <gtest/gtest.h>

#include <cstdint>

#include "session_fixture.h"

// Creating a session only advances a counter, while switching and closing accept a number that was
// never handed out, here 7, and leave a trace line.
extern "C" std::uint32_t create_session();
extern "C" std::uint8_t switch_session(std::uint32_t session);
extern "C" void close_session(std::uint32_t session);

namespace {

class SessionCounter : public ::testing::Test, public kv::session::testing::SessionFixture {};

TEST_F(SessionCounter, CountsFrom200AndSelectsNothing) {
  EXPECT_EQ(create_session(), 201u);
  EXPECT_EQ(create_session(), 202u);
  EXPECT_EQ(create_session(), 203u);
  // The trace carries the number just handed out, so the third call logs 203.
  EXPECT_TRUE(logged("SESSION : create_session result=(203)"));
  EXPECT_EQ(switch_session(7), 1);
  EXPECT_TRUE(logged("SESSION : switch_session(7) result = True "));
  close_session(7);
  EXPECT_TRUE(logged("SESSION : close_session(7)"));
}

}  // namespace
