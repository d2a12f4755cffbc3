// One client's framing: batches split into units, partial packets held until
// whole, "-" answered by the last reply again, and flags kept per client.
// Without a session library, "m" answers E02, which is enough to see the framing.
#include <gtest/gtest.h>

#include <string>

#include "kv/gdbserver/rsp_connection.h"

namespace kv::gdbserver {
namespace {

TEST(RspConnection, GoldenBatches) {
  const struct {
    const char* batch;
    const char* sent;
  } cases[] = {
      {"+$qTStatus#49", "+$T0#84"},
      {"$m0,4#fd$m4,4#01", "+$E02#a7+$E02#a7"},
      {"$g#00", "-$E01#a6"},
      {"x", ""},
      {"+++", ""},
      {"$qTStatus#49x$qTStatus#49", "+$T0#84"},  // the rest after a stray byte is dropped
      {"$qTStatus$qTStatus#49", "-$E00#a5+$T0#84"},
      {"$qAttached#8f", "+$1#31"},
  };
  for (const auto& c : cases) {
    RspConnection connection;
    EXPECT_EQ(connection.receive(c.batch), c.sent) << c.batch;
    EXPECT_FALSE(connection.holds_partial_packet()) << c.batch;
  }
}

TEST(RspConnection, APacketWithoutItsEndWaitsAndIsMalformedWhenTheClientGoesQuiet) {
  RspConnection connection;
  EXPECT_EQ(connection.receive("$g"), "");
  EXPECT_TRUE(connection.holds_partial_packet());
  EXPECT_EQ(connection.expire_partial_packet(), "-$E00#a5");
  EXPECT_EQ(connection.expire_partial_packet(), "");
}

TEST(RspConnection, APacketSplitOverReadsIsAnsweredOnceWhole) {
  for (std::size_t cut = 1; cut < 13; ++cut) {
    const std::string batch = "$qTStatus#49$qAttached#8f";
    RspConnection connection;
    std::string sent = connection.receive(batch.substr(0, cut));
    sent += connection.receive(batch.substr(cut));
    EXPECT_EQ(sent, "+$T0#84+$1#31") << cut;
  }
}

TEST(RspConnection, ARetransmitRequestSendsTheLastReplyAgain) {
  RspConnection connection;
  EXPECT_EQ(connection.receive("-"), "");
  EXPECT_EQ(connection.receive("$qTStatus#49"), "+$T0#84");
  EXPECT_EQ(connection.receive("-"), "$T0#84");
  EXPECT_EQ(connection.receive("$g#00-"), "-$E01#a6$E01#a6");
}

TEST(RspConnection, NoAckModeBelongsToOneConnection) {
  RspConnection first;
  RspConnection second;
  EXPECT_EQ(first.receive("$QStartNoAckMode#b0"), "+$OK#9a");
  EXPECT_EQ(first.receive("$qTStatus#49"), "$T0#84");
  EXPECT_EQ(first.receive("$qTStatus#00"), "$E01#a6");
  EXPECT_EQ(second.receive("$qTStatus#49"), "+$T0#84");
  first.reset();
  EXPECT_EQ(first.receive("$qTStatus#49"), "+$T0#84");
}

TEST(RspConnection, AnEndlessPacketIsCutAtTheLargestPacket) {
  RspConnection connection;
  EXPECT_EQ(connection.receive("$" + std::string(kMaxPacketSize - 1, 'a')), "");
  EXPECT_EQ(connection.receive("a"), "-$E00#a5");
  EXPECT_FALSE(connection.holds_partial_packet());
}

}  // namespace
}  // namespace kv::gdbserver
