// The datagrams as another program sees them on the wire: the transport in
// one network namespace, the emulated programmer in another, tshark on the
// veth interface between them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "kv/ethernet/ethernet.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/unit_state.h"
#include "netns/child_process.h"
#include "netns/netns_pair.h"
#include "udp_peer.h"

namespace kvtest {
namespace {

// One UDP packet from the capture, with ports as plain numbers and the payload without its UDP
// header.
struct Captured {
  std::string source;
  unsigned source_port = 0, destination_port = 0;
  Bytes payload;
};

// Takes digits with or without colons: "1d:20" and "1d20" both give 0x1D, 0x20. A lone last digit
// is dropped.
Bytes hex_bytes(std::string hex) {
  std::erase(hex, ':');
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Standard error is kept out of the text, so tshark's messages cannot mix with the field lines.
std::vector<Captured> read_capture(const std::string& file) {
  std::string text;
  EXPECT_EQ(run_program({"tshark", "-r", file, "-T", "fields", "-e", "ip.src", "-e", "udp.srcport", "-e",
                         "udp.dstport", "-e", "udp.payload"},
                        &text, 30000, false),
            0);
  std::vector<Captured> packets;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Captured packet;
    std::string payload;
    // A line that lacks a field, such as a packet with no payload, fails to parse and is skipped.
    if (fields >> packet.source >> packet.source_port >> packet.destination_port >> payload) {
      packet.payload = hex_bytes(payload);
      packets.push_back(packet);
    }
  }
  return packets;
}

// Starts the emulator on side B and the capture on side A, and waits for both before it sends
// anything. Two exchanges and a ping then run from side A, and the capture is compared with the
// expected datagrams by position.
TEST(WireCapture, RequestsAcknowledgementsRepliesAndPingOnTheInterface) {
  if (std::string reason = NetnsPair::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  if (!program_available("tshark")) GTEST_SKIP() << "tshark is missing";
  NetnsPair pair;
  kv::testing::TempDir folder;
  const std::string capture = folder.file("wire.pcapng");
  ChildProcess emulator(NetnsPair::inside(pair.b(), {KVSAP_EMULATOR, "--listen=0.0.0.0:8738", "--refuse=1"}));
  ASSERT_TRUE(emulator.wait_for_line_containing("READY", 10000));
  ChildProcess tshark(
      NetnsPair::inside(pair.a(), {"tshark", "-i", pair.interface_a(), "-f", "udp", "-w", capture}), true);
  // Datagrams sent before this message could be missing from the file. tshark reports it on
  // standard error, hence the merged output above.
  ASSERT_TRUE(tshark.wait_for_line_containing("Capture started", 30000));

  std::uint16_t numbers[3] = {};
  {
    // A socket belongs to the namespace its thread was in when it was opened, so the transport is
    // reset and used inside this block.
    EnteredNetns inside(pair.a());
    kv::reset_all_units();
    kv::ethernet::set_ethernet_ip_number(NetnsPair::kAddressB);
    kv::ethernet::set_ethernet_port(8738);
    kv::ethernet::ErrorTypes status = kv::ethernet::ErrorTypes::NoError;
    kv::ethernet::ReplyBuffer reply;
    // Read before each call, because the expected datagrams below must carry the number that the
    // call uses.
    numbers[0] = kv::ethernet::get_request_number();
    EXPECT_TRUE(kv::ethernet::ethernet_exchange(Bytes{0x1D}, 1, 500, status, false, reply));
    EXPECT_EQ(status, kv::ethernet::ErrorTypes::NakError);
    numbers[1] = kv::ethernet::get_request_number();
    EXPECT_TRUE(kv::ethernet::ethernet_exchange(Bytes{0x1D}, 1, 500, status, true, reply));
    EXPECT_EQ(status, kv::ethernet::ErrorTypes::NoError);
    numbers[2] = kv::ethernet::get_request_number();
    EXPECT_TRUE(kv::ethernet::ethernet_ping(1250));
    kv::reset_all_units();
  }
  // Let the capture take the last replies before it stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // "ip netns exec" replaces itself with the program, so the signal reaches tshark, which closes
  // its file and exits. The wait makes sure the file is complete before it is read.
  tshark.signal(SIGINT);
  ASSERT_EQ(tshark.wait(20000), 0);

  const Bytes version = text_bytes("Firmware 7.42 (emulator)");
  const Bytes sent = {1, 0x1D};
  const Bytes ping = concat({Bytes{1, 0x20, 0x07}, text_bytes("Server")});
  struct Expected {
    bool from_host;
    Bytes payload;
  };
  // Each exchange is a request, an acknowledgement and a data reply; the ping has no data reply.
  // The refused first exchange is acknowledged with type 6 and still gets its data. The exchange
  // flag shows in the request type: 3 for false, 7 for true.
  const Expected expected[] = {
      {true, concat({be16(3), be16(numbers[0]), sent})},
      {false, concat({be16(6), be16(numbers[0])})},
      {false, concat({be16(3), be16(numbers[0]), Bytes{1, 0}, version})},
      {true, concat({be16(7), be16(numbers[1]), sent})},
      {false, concat({be16(4), be16(numbers[1])})},
      {false, concat({be16(3), be16(numbers[1]), Bytes{1, 0}, version})},
      {true, concat({be16(3), be16(numbers[2]), ping})},
      {false, concat({be16(4), be16(numbers[2])})},
  };
  const std::vector<Captured> packets = read_capture(capture);
  // Extra packets after the expected eight are accepted, but one in between would shift the
  // positions and fail.
  ASSERT_GE(packets.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Captured& packet = packets[i];
    EXPECT_EQ(packet.source, expected[i].from_host ? NetnsPair::kAddressA : NetnsPair::kAddressB);
    // The transport's own port is the source of its requests and the destination of the replies;
    // it must lie in 4370 to 4468.
    const unsigned host_port = expected[i].from_host ? packet.source_port : packet.destination_port;
    EXPECT_GE(host_port, 4370u);
    EXPECT_LE(host_port, 4468u);
    EXPECT_EQ(expected[i].from_host ? packet.destination_port : packet.source_port, 8738u);
    EXPECT_EQ(packet.payload, expected[i].payload);
  }
  // Two bytes of type, two of number, three of command bytes and six of "Server" make 13.
  EXPECT_EQ(packets[6].payload.size(), 13u) << "the ping";
}

}  // namespace
}  // namespace kvtest
