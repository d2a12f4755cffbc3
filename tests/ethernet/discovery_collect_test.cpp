// Collection of discovery answers: who counts as an answer, one entry per
// address, and the parse of each answer into its entry.
#include <gtest/gtest.h>

#include "kv/ethernet/device_info.h"
#include "transport_fixture.h"

namespace kvtest {
namespace {

TEST_F(TransportTest, DiscoveryListsEachAnsweringAddressOnceFromItsLastAnswer) {
  // Three devices share the device port on three loopback addresses.
  UdpPeer alpha("127.0.0.2");
  // Reuses the port alpha was given, because an answer counts only if it comes from the port the
  // query was sent to. The peer elsewhere has a port of its own and is ignored for that reason.
  UdpPeer bravo("127.0.0.3", alpha.port());
  UdpPeer charlie("127.0.0.4", alpha.port());
  UdpPeer elsewhere("127.0.0.5");
  kv::ethernet::set_ethernet_ip_number("127.0.0.2");
  kv::ethernet::set_ethernet_port(alpha.port());
  kv::ethernet::broadcast_query(Bytes{0x20}, 1);
  // Answers are matched by this number, so it has to be read before the collection, which moves on
  // to the next one.
  const std::uint16_t number = kv::ethernet::broadcast_query_request_number();
  ASSERT_TRUE(alpha.receive());

  // Entries keep the order of first answers, so bravo leads although its later answer replaces
  // name and flags. The answer with the following number is skipped, and the text starting with
  // Server leaves alpha's entry as it was.
  queue(bravo, data_reply(number, text_bytes("Kelvane,12,Bravo-old,Halberd,1,0,w7,w8")));
  queue(alpha, ack(4, number));
  queue(alpha, data_reply(number, text_bytes("Kelvane,1,Alpha,Halberd,1,1,w7,w8")));
  queue(charlie, ack(4, number));
  queue(bravo, data_reply(number, text_bytes("Kelvane,12,Bravo,Halberd,0,0,w7,w8")));
  queue(elsewhere, data_reply(number, text_bytes("Kelvane,12,Intruder,x,1,0,w7,w8")));
  queue(bravo, data_reply(after(number), text_bytes("Kelvane,12,Stale,x,1,0,w7,w8")));
  queue(alpha, data_reply(number, text_bytes("Server,Kelvane,12,Echo")));
  queue(alpha, ack(5, number));

  kv::ethernet::receive_responses_To_Find_Halberds(50);
  ASSERT_EQ(kv::ethernet::get_discovered_device_count(), 3);
  const kv::ethernet::DeviceList& devices = kv::ethernet::discovered_devices();
  EXPECT_EQ(devices[0].ip_address, "127.0.0.3");
  EXPECT_EQ(devices[0].device_name, "Bravo");
  EXPECT_EQ(devices[0].device_type, 12);
  EXPECT_FALSE(devices[0].flag5);
  EXPECT_EQ(devices[1].ip_address, "127.0.0.2");
  EXPECT_EQ(devices[1].device_name, "Alpha");
  EXPECT_EQ(devices[1].device_type, 1);
  EXPECT_TRUE(devices[1].flag6);
  EXPECT_EQ(devices[2].ip_address, "127.0.0.4");
  EXPECT_EQ(devices[2].device_name, "") << "an acknowledgement gives an entry without information";
  EXPECT_EQ(kv::ethernet::get_request_number(), after(number));
  // The answers are already queued and cost no time; only the final empty wait of 50 ms counts.
  EXPECT_EQ(elapsed_us(), 50'000) << "collection ends 50 ms after the last answer";
}

TEST_F(TransportTest, DiscoveryStopsAfterAHundredAnswers) {
  UdpPeer chatty("127.0.0.2", device.port());
  kv::ethernet::broadcast_query(Bytes{0x20}, 1);
  const std::uint16_t number = kv::ethernet::broadcast_query_request_number();
  // Three more than the limit. The limit counts answers and not addresses, so a single chatty
  // device can use it up.
  for (int i = 0; i < 103; ++i) queue(chatty, ack(4, number));
  kv::ethernet::receive_responses_To_Find_Halberds(50);
  EXPECT_EQ(kv::ethernet::get_discovered_device_count(), 1);
  // No time passes, so the count ended the collection and not the quiet period.
  EXPECT_EQ(elapsed_us(), 0);
  kv::ShortStr255 sender;
  std::uint16_t port = 0;
  std::uint8_t buffer[8];
  int left = 0;
  while (kv::ethernet::udp_receive(buffer, sizeof buffer, sender, port, 0) > 0) ++left;
  // 103 queued less 100 read leaves three in the socket.
  EXPECT_EQ(left, 3);
}

}  // namespace
}  // namespace kvtest
