// The acknowledged request and the exchange: datagram layout, tries and
// time-outs, and which datagrams count as the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kv/testing/capture_log.h"
#include "transport_fixture.h"

using namespace kv::ethernet;

namespace kvtest {
namespace {

using kv::ethernet::ErrorTypes;

// The datagram is a 16-bit message type, high byte first, the 16-bit request number, one byte of
// packet type and then the command. The first case is therefore 00 03, the number, 01 and 0B: six
// bytes.
TEST_F(TransportTest, RequestCarriesMessageTypeNumberPacketTypeAndWholeCommand) {
  struct Case {
    bool repeated;
    std::uint8_t packet_type;
    Bytes command;
  };
  const Case cases[] = {
      {false, 1, {0x0B}},
      {true, 2, {0x28, 0, 0, 0x10, 0, 0, 0, 0x01, 0}},
      {false, 16, Bytes(3000, 0xA5)},
  };
  for (const Case& c : cases) {
    const std::uint16_t number = kv::ethernet::get_request_number();
    // Queued before the request is sent, so the wait finds it at once.
    queue(ack(4, number));
    // Starts as an error, so NoError can only have been written by the call.
    ErrorTypes status = ErrorTypes::DataError;
    EXPECT_TRUE(kv::ethernet::send_with_ack(c.command, c.packet_type, 250, status, c.repeated));
    EXPECT_EQ(status, ErrorTypes::NoError);
    auto sent = device.receive();
    ASSERT_TRUE(sent);
    // A repeated request differs from a new one only in its message type, 7 instead of 3. The
    // 3000-byte command has to arrive in one datagram.
    EXPECT_EQ(sent->bytes, concat({be16(c.repeated ? 7 : 3), be16(number), Bytes{c.packet_type}, c.command}));
    EXPECT_EQ(kv::ethernet::get_request_number(), number) << "an acknowledged request keeps its number";
  }
}

// A device that acknowledges nothing heard nothing: the exchange waits for no
// data and gives up within the caller's time-out.
TEST_F(TransportTest, SilentDeviceGetsTwoTriesOfTwoAckWaitsAndNoDataWait) {
  struct Case {
    std::uint32_t timeout_ms;
    std::int64_t ack_wait_us;
  };
  // The waits fit a quarter of the time-out, held between 1 ms and 250 ms: 100 ms gives 25 ms,
  // 5000 ms is capped at 250 ms, and 2 ms is raised to 1 ms.
  for (const Case& c : {Case{1000, 250'000}, Case{5000, 250'000}, Case{100, 25'000}, Case{2, 1'000}}) {
    SCOPED_TRACE(c.timeout_ms);
    // The clock and the request number run on from case to case, so both are read afresh.
    const std::int64_t start = elapsed_us();
    const std::uint16_t number = kv::ethernet::get_request_number();
    const Bytes command{0x1D};
    ErrorTypes status = ErrorTypes::NoError;
    kv::ethernet::ReplyBuffer reply;
    EXPECT_FALSE(kv::ethernet::ethernet_exchange(command, 1, c.timeout_ms, status, false, reply));
    EXPECT_EQ(status, ErrorTypes::DataError);
    EXPECT_FALSE(kv::ethernet::ethernet_reply_received());
    // Two tries with two sends each, every one waiting in full: for 1000 ms that is 4 * 250 ms,
    // the whole time-out.
    EXPECT_EQ(elapsed_us() - start, 2 * 2 * c.ack_wait_us);
    // The floor of 4 ms is for the 2 ms case, where four waits of the minimum length already
    // exceed the time-out.
    EXPECT_LE(elapsed_us() - start, std::max<std::int64_t>(c.timeout_ms * 1000, 4'000));
    const auto sent = device.drain();
    ASSERT_EQ(sent.size(), 4u);
    // The four datagrams are identical: a retry keeps message type 3 and the same number, and only
    // the end of the exchange moves the number on.
    for (const Received& datagram : sent)
      EXPECT_EQ(datagram.bytes, concat({be16(3), be16(number), Bytes{1, 0x1D}}));
    EXPECT_EQ(kv::ethernet::get_request_number(), after(number));
  }
}

// The first try was acknowledged and waits its full data time; the retry
// finds the device gone and waits for no data.
TEST_F(TransportTest, OnlyAnAcknowledgedTryWaitsForItsData) {
  const std::uint16_t number = kv::ethernet::get_request_number();
  // One acknowledgement only, so the first try uses it up and the second finds none.
  queue(ack(4, number));
  ErrorTypes status = ErrorTypes::NoError;
  kv::ethernet::ReplyBuffer reply;
  EXPECT_FALSE(kv::ethernet::ethernet_exchange(Bytes{0x1D}, 1, 1000, status, false, reply));
  EXPECT_EQ(status, ErrorTypes::DataError);
  // The data wait is 1200 ms for a time-out of 1000 ms; the second try then adds two
  // acknowledgement waits of 250 ms, 1700 ms together.
  EXPECT_EQ(elapsed_us(), 1'200'000 + 2 * 250'000);
  // One send in the acknowledged try and two in the silent one.
  EXPECT_EQ(device.drain().size(), 3u);
}

// Refused before anything is sent, the request still spends its number, as
// every exchange does.
TEST_F(TransportTest, OverLongCommandIsRefusedAndAdvancesTheRequestNumber) {
  const std::uint16_t number = kv::ethernet::get_request_number();
  ErrorTypes status = ErrorTypes::NoError;
  kv::ethernet::ReplyBuffer reply;
  // The command alone already has the maximum size, so the header would push the datagram past it.
  EXPECT_FALSE(kv::ethernet::ethernet_exchange(Bytes(kv::ethernet::kMaxRequestSize, 0), 1, 1000, status,
                                               false, reply));
  EXPECT_EQ(status, ErrorTypes::DataError);
  EXPECT_TRUE(device.drain().empty());
  EXPECT_EQ(kv::ethernet::get_request_number(), after(number));
}

TEST_F(TransportTest, AcknowledgementWaitAloneTriesTwice) {
  const std::uint16_t number = kv::ethernet::get_request_number();
  ErrorTypes status = ErrorTypes::NoError;
  EXPECT_FALSE(kv::ethernet::send_with_ack(Bytes{0x18}, 1, 700, status, false));
  EXPECT_EQ(status, ErrorTypes::AckError);
  // Called directly, the function takes the wait as given: 700 ms is not capped at 250 ms as it is
  // within an exchange.
  EXPECT_EQ(elapsed_us(), 2 * 700'000);
  EXPECT_EQ(device.drain().size(), 2u);
  // Moving the number on is the job of the exchange, not of this function, which also reports
  // AckError where the exchange reports DataError.
  EXPECT_EQ(kv::ethernet::get_request_number(), number);
}

TEST_F(TransportTest, RefusalEndsTheAcknowledgementWaitAndTheDataStillCounts) {
  const std::uint16_t number = kv::ethernet::get_request_number();
  // A refusal carrying the right number ends the wait at once and causes no second send.
  queue(ack(6, number));
  queue(data_reply(number, text_bytes("late")));
  ErrorTypes status = ErrorTypes::NoError;
  kv::ethernet::ReplyBuffer reply;
  // The result is true because data arrived, while the status still tells of the refusal. A caller
  // that needs to know about both has to look at both.
  EXPECT_TRUE(kv::ethernet::ethernet_exchange(Bytes{0x0B}, 1, 5000, status, false, reply));
  EXPECT_EQ(status, ErrorTypes::NakError);
  EXPECT_EQ(std::string(reply.bytes.begin(), reply.bytes.begin() + reply.length), "late");
  EXPECT_EQ(device.drain().size(), 1u);
  EXPECT_EQ(elapsed_us(), 0);
}

TEST_F(TransportTest, OnlyTheDevicesOwnReplyToThisRequestCounts) {
  // This peer and the next each differ from the device in one respect, port or address, so each
  // check is tested by itself.
  UdpPeer other_port("127.0.0.1");
  UdpPeer other_address("127.0.0.2", device.port());
  enum class From { device, other_port, other_address };
  struct Queued {
    From from;
    // A function and not finished bytes, because the request number changes with each case and is
    // known only inside the loop.
    Bytes (*make)(std::uint16_t number);
  };
  struct Case {
    const char* name;
    std::vector<Queued> before;
    Bytes (*reply)(std::uint16_t number);
    // Bytes left after the six-byte header. A reply is cut at 2000 bytes, so 2500 bytes of data
    // give 2000 - 6 = 1994, and a reply of four or six bytes counts as an answer with no data.
    std::size_t payload_length;
  };
  auto good = [](std::uint16_t n) { return data_reply(n, text_bytes("GOOD")); };
  const Case cases[] = {
      {"another address",
       {{From::other_address, [](std::uint16_t n) { return data_reply(n, text_bytes("BAD")); }}},
       good,
       4},
      {"another port",
       {{From::other_port, [](std::uint16_t n) { return data_reply(n, text_bytes("BAD")); }}},
       good,
       4},
      {"an earlier request number",
       {{From::device,
         [](std::uint16_t n) { return data_reply(static_cast<std::uint16_t>(n - 1), text_bytes("OLD")); }}},
       good,
       4},
      {"an acknowledgement", {{From::device, [](std::uint16_t n) { return ack(4, n); }}}, good, 4},
      {"a 3-byte datagram",
       {{From::device,
         [](std::uint16_t n) {
           // The message type and only the high byte of the number: too short to be matched to a
           // request, so it is skipped.
           return concat({be16(3), Bytes{static_cast<std::uint8_t>(n >> 8)}});
         }}},
       good,
       4},
      {"nothing before a header-only reply", {}, [](std::uint16_t n) { return data_reply(n, {}); }, 0},
      {"nothing before a 4-byte reply",
       {},
       [](std::uint16_t n) {
         return concat({be16(3), be16(n)});
       },
       0},
      {"nothing before a reply over 2000 bytes",
       {},
       [](std::uint16_t n) { return data_reply(n, Bytes(2500, 'A')); },
       1994},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t number = kv::ethernet::get_request_number();
    // The acknowledgement goes first, so the datagrams after it are met during the wait for data.
    queue(ack(4, number));
    for (const Queued& q : c.before) {
      UdpPeer& from = q.from == From::device       ? device
                      : q.from == From::other_port ? other_port
                                                   : other_address;
      queue(from, q.make(number));
    }
    queue(c.reply(number));
    ErrorTypes status = ErrorTypes::DataError;
    kv::ethernet::ReplyBuffer reply;
    // A filler that none of the replies contain, so a length that covers unwritten bytes shows up
    // in the comparison.
    reply.bytes.fill(0xEE);
    ASSERT_TRUE(kv::ethernet::ethernet_exchange(Bytes{0x0B}, 1, 5000, status, false, reply));
    EXPECT_EQ(status, ErrorTypes::NoError);
    ASSERT_EQ(reply.length, static_cast<std::int32_t>(c.payload_length));
    const Bytes expected = c.reply(number);
    EXPECT_TRUE(std::equal(reply.bytes.begin(), reply.bytes.begin() + reply.length, expected.begin() + 6));
    device.drain();
  }
}

TEST_F(TransportTest, ForeignDatagramsDoNotHoldTheWaitPastItsDeadline) {
  UdpPeer intruder("127.0.0.2", device.port());
  const std::uint16_t number = kv::ethernet::get_request_number();
  // These carry the right number and port but come from another address. The genuine
  // acknowledgement lies behind them and must not be reached in time.
  for (int i = 0; i < 60; ++i) queue(intruder, ack(4, number));
  queue(ack(4, number));
  // Reading queued datagrams takes no time on the test clock by itself, so without this step the
  // deadline would never come while any are left.
  clock.set_auto_advance(20'000);
  // Has to exist before the call, or the lines logged during it would be lost.
  kv::testing::CapturingLogSink log;
  ErrorTypes status = ErrorTypes::NoError;
  EXPECT_FALSE(kv::ethernet::send_with_ack(Bytes{0x0B}, 1, 250, status, false));
  EXPECT_EQ(status, ErrorTypes::AckError);
  // Two waits of 250 ms with 100 ms to spare for each, 700 ms in total, since a wait may overrun
  // by a few clock steps.
  EXPECT_LT(elapsed_us(), 2 * (250'000 + 100'000));
  bool logged = false;
  for (const std::string& line : log.lines())
    logged |= line.find("Ignored datagram from 127.0.0.2") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(TransportTest, RequestNumberRunsFrom1To65534AndNeverUses0) {
  // Steps up to the last number from wherever the counter stands; the bound keeps the loop finite
  // if that number never turns up.
  for (int i = 0; i < 65535 && kv::ethernet::get_request_number() != 65534; ++i)
    kv::ethernet::next_request_number();
  ASSERT_EQ(kv::ethernet::get_request_number(), 65534);
  // The step after 65534 goes to 1, leaving out both 65535 and 0.
  kv::ethernet::next_request_number();
  EXPECT_EQ(kv::ethernet::get_request_number(), 1);
  for (int i = 0; i < 65534; ++i) {
    kv::ethernet::next_request_number();
    ASSERT_NE(kv::ethernet::get_request_number(), 0);
  }
  EXPECT_EQ(kv::ethernet::get_request_number(), 1) << "a full cycle has 65534 numbers";
}

TEST_F(TransportTest, PingIsThirteenBytesAndAcceptsOnlyTheDevicesType3Answer) {
  UdpPeer other_port("127.0.0.1");
  const std::uint16_t number = kv::ethernet::get_request_number();
  // Right type and number but the wrong port, followed by an acknowledgement and an answer with
  // the next number. The ping has to pass over all three and accept the fourth.
  queue(other_port, concat({be16(3), be16(number)}));
  queue(ack(4, number));
  queue(concat({be16(3), be16(after(number))}));
  queue(concat({be16(3), be16(number)}));
  EXPECT_TRUE(kv::ethernet::ethernet_ping(1250));
  EXPECT_EQ(elapsed_us(), 0);
  auto sent = device.receive();
  ASSERT_TRUE(sent);
  // Two bytes of type, two of number, one of packet type, the command byte, the marker byte and
  // six letters: 13.
  EXPECT_EQ(sent->bytes, concat({be16(3), be16(number), Bytes{1, 0x20, 0x07}, text_bytes("Server")}));
  EXPECT_EQ(sent->bytes.size(), 13u);
  EXPECT_EQ(kv::ethernet::get_request_number(), after(number));
}

TEST_F(TransportTest, PingGivesUpAfterItsTimeout) {
  const std::uint16_t number = kv::ethernet::get_request_number();
  // An acknowledgement neither satisfies the ping nor shortens its wait, which runs the full 1250
  // ms. The number moves on all the same.
  queue(ack(4, number));
  EXPECT_FALSE(kv::ethernet::ethernet_ping(1250));
  EXPECT_EQ(elapsed_us(), 1'250'000);
  EXPECT_EQ(kv::ethernet::get_request_number(), after(number));
}

TEST_F(TransportTest, PingWithoutAddressMakesOneReceive) {
  // With no address there is no sender to match, so even a well-formed answer does not count.
  kv::ethernet::set_ethernet_ip_number("");
  queue(concat({be16(3), be16(kv::ethernet::get_request_number())}));
  queue(concat({be16(3), be16(kv::ethernet::get_request_number())}));
  EXPECT_FALSE(kv::ethernet::ethernet_ping(1250));
  kv::ShortStr255 sender;
  std::uint16_t sender_port = 0;
  std::uint8_t buffer[16];
  // Four bytes are one whole answer: the ping took one of the two and did not wait for more.
  EXPECT_EQ(kv::ethernet::udp_receive(buffer, sizeof buffer, sender, sender_port, 0), 4u)
      << "the second answer is still queued";
}

TEST_F(TransportTest, BroadcastQueryEndsWithTheMarkerAndKeepsTheNumber) {
  const std::uint16_t number = kv::ethernet::get_request_number();
  kv::ethernet::broadcast_query(Bytes{0x20}, 1);
  auto sent = device.receive();
  ASSERT_TRUE(sent);
  // The same bytes as a ping: the call appends the marker to the one-byte command it was given.
  EXPECT_EQ(sent->bytes, concat({be16(3), be16(number), Bytes{1, 0x20, 0x07}, text_bytes("Server")}));
  // Unlike a ping, the broadcast leaves the number alone, because answers still to be collected
  // carry it. The port and number it remembers are what the collection compares them with.
  EXPECT_EQ(kv::ethernet::get_request_number(), number);
  EXPECT_EQ(kv::ethernet::broadcast_query_port(), device.port());
  EXPECT_EQ(kv::ethernet::broadcast_query_request_number(), number);
}

TEST_F(TransportTest, DatagramLongerThanTheCallersMaximumIsCut) {
  queue(Bytes(100, 0x42));
  kv::ShortStr255 sender;
  std::uint16_t sender_port = 0;
  // Zeroed so that a write past the ten allowed bytes shows at index 10.
  std::uint8_t buffer[40] = {};
  EXPECT_EQ(kv::ethernet::udp_receive(buffer, 10, sender, sender_port, 100), 10u);
  EXPECT_EQ(buffer[10], 0);
  // Sender and port are filled in even when the data is cut.
  EXPECT_EQ(sender, "127.0.0.1");
  EXPECT_EQ(sender_port, device.port());
}

TEST_F(TransportTest, BindingChoosesTheLocalRangeAndFallsBackToAnyAddress) {
  ASSERT_TRUE(kv::ethernet::bind_network("127.0.0.1"));
  EXPECT_EQ(kv::ethernet::bound_network_address(), "127.0.0.1");
  EXPECT_GE(kv::ethernet::ethernet_local_port(), 4370);
  EXPECT_LE(kv::ethernet::ethernet_local_port(), 4468);
  // Saving also releases the binding, so it is inactive until the restore brings it back.
  kv::ethernet::save_ip_bind();
  EXPECT_FALSE(kv::ethernet::ip_bind_active());
  kv::ethernet::restore_ip_bind();
  EXPECT_TRUE(kv::ethernet::ip_bind_active());

  kv::testing::CapturingLogSink log;
  // The address is from a block reserved for documentation, so no local interface should have it
  // and binding fails with a logged reason.
  EXPECT_FALSE(kv::ethernet::bind_network("192.0.2.77"));
  bool logged = false;
  for (const std::string& line : log.lines()) logged |= line.find("IP Bind Exception :") != std::string::npos;
  EXPECT_TRUE(logged);
  // The same address no longer fails here: the socket is bound to any address, and the reported
  // one is empty.
  kv::ethernet::bind_network_or_any("192.0.2.77");
  EXPECT_TRUE(kv::ethernet::ip_bind_active());
  EXPECT_EQ(kv::ethernet::bound_network_address(), "");
}

}  // namespace
}  // namespace kvtest
