// The cable library's assembly: its trace tag and the transports' view of
// the link.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/trace_log.h"
#include "kv/transport/transport_hooks.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"

namespace unitwintest {
namespace {

// Checks the assembled library from outside: the prefix its debug lines carry, the handshake hook
// the transports are given, and the link state before a port has been opened.
TEST_F(CableTest, LinesCarryTheLibrarysTag) {
  kv::testing::CapturingLogSink log;
  kv::debug_log("hello");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "UNIT:hello");
}

TEST_F(RevBCableTest, TheTransportsSeeTheLinksHandshake) {
  const auto& handshake_good = kv::transport::probe_protocol_hooks().handshake_good;
  ASSERT_TRUE(handshake_good);
  EXPECT_TRUE(handshake_good());
  // The reference taken above is asked again after the state changes, so the hook must look at the
  // current state, not at a value kept from opening.
  kv::unitwin::set_HS_ERROR(0);
  EXPECT_FALSE(handshake_good());
  EXPECT_FALSE(kv::transport::probe_protocol_hooks().send_shift_speed);
}

TEST_F(CableTest, TheLinkIsFailedAtLoadUntilAPortOpens) {
  EXPECT_EQ(kv::unitwin::HS_ERROR(), 0);
  EXPECT_EQ(kv::unitwin::format_handshake_state(), "(HC=$FFxx/HE=$00xx)");
}

}  // namespace
}  // namespace unitwintest
