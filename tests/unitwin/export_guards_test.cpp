// The two guards of the exports with failures of every kind injected into
// their bodies, and the result buffers' cut.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/export_guards.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using namespace kv::unitwin::export_detail;

// Throws different failures inside the export guards and checks what the caller gets and what
// becomes of the link. The command guard answers 0 and zeroes the handshake; the catch-all guard
// returns a value chosen by its caller and touches the handshake only on request. The handshake is
// global and outlives a call, so the tests set or check it between steps. The last test covers the
// text helpers.
template <typename Throw>
std::uint32_t run_command_guard(Throw&& fail) {
  return command_guard_result<std::uint32_t>("read_data_long", [&]() -> std::uint32_t {
    fail();
    return 7;
  });
}

TEST_F(RevBCableTest, TheCommandGuardFailsTheLinkAndAnswersZeroWhateverIsRaised) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* logged_reason;
  };
  const Case cases[] = {
      {"command failure", [] { throw kv::CommandException(""); }, nullptr},
      {"allocation", [] { throw std::bad_alloc(); }, "read_data_long : FAILED - std::bad_alloc"},
      {"stream", [] { throw std::runtime_error("stream closed"); },
       "read_data_long : FAILED - stream closed"},
      {"not an exception class", [] { throw 42; }, "read_data_long : FAILED - unknown failure"},
  };
  for (const Case& c : cases) {
    // The case before left the handshake at 0; without this the check for 0 below would prove
    // nothing.
    set_HS_ERROR(kHandshakeFull);
    kv::testing::CapturingLogSink log;
    EXPECT_EQ(run_command_guard(c.fail), 0u) << c.name;
    EXPECT_EQ(HS_ERROR(), 0) << c.name;
    if (c.logged_reason != nullptr)
      EXPECT_TRUE(logged(log.lines(), c.logged_reason)) << c.name;
    else
      EXPECT_TRUE(log.lines().empty()) << c.name << ": a failed command writes no line of its own";
  }
  // A body that succeeds gets its 7 through, so the zeros above came from the guard.
  set_HS_ERROR(kHandshakeFull);
  EXPECT_EQ(run_command_guard([] {}), 7u);
}

TEST_F(RevBCableTest, AValueCommandAnswersZeroWhenItsLinkFailedWithoutARaise) {
  EXPECT_EQ(command_guard_result<std::uint8_t>("read_data_byte",
                                               [] {
                                                 // Nothing is thrown here: the guard must look at the
                                                 // handshake after the body and drop the 0x5A.
                                                 set_HS_ERROR(0);
                                                 return std::uint8_t{0x5A};
                                               }),
            0);
}

TEST_F(RevBCableTest, TheCatchAllGuardGivesTheFailureValueAndFailsTheLinkOnlyWhenAsked) {
  const auto body = []() -> std::int32_t { throw std::runtime_error("refresh failed"); };
  EXPECT_EQ(catch_all_guard<std::int32_t>(-3, OnFailure::keep_link, body), -3);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  EXPECT_EQ(catch_all_guard<std::int32_t>(0, OnFailure::fail_link, body), 0);
  EXPECT_EQ(HS_ERROR(), 0);
  // The handshake is still 0 from the call before, yet the 5 is returned: unlike the command
  // guard, this one does not judge a finished body by the link.
  EXPECT_EQ(catch_all_guard<std::int32_t>(0, OnFailure::fail_link, [] { return 5; }), 5);
}

TEST(ExportTexts, ATextIsCutTo254CharactersAndItsTerminator) {
  TextBuffer buffer;
  // The marker shows how far put_text writes: 254 characters and the terminator fill 0 to 254, so
  // 255 keeps its '#'.
  buffer.fill('#');
  const std::string long_text(300, 'z');
  const char* text = put_text(buffer, long_text);
  EXPECT_EQ(std::string(text), std::string(254, 'z'));
  EXPECT_EQ(buffer[255], '#');
  EXPECT_FALSE(host_text(nullptr, 255));
  // A text over the limit is refused, not cut; the limit counts characters without the terminator,
  // as 300 of 300 pass.
  EXPECT_FALSE(host_text(long_text.c_str(), 255));
  EXPECT_EQ(host_text(long_text.c_str(), 300), long_text);
}

}  // namespace
}  // namespace unitwintest
