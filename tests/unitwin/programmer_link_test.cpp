// The link over the stand-alone programmer: the whole packet as one
// exchange under its packet code, the reply's trailing 0xEE taken off, and
// the reply read from the programmer's reply buffer.
#include <gtest/gtest.h>

#include <functional>

#include "cable_fixture.h"
#include "kv/command_exception.h"
#include "kv/ethernet/ethernet.h"
#include "kv/internal/discovery_controls.h"
#include "kv/sap/sapinterface.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/paradrv.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/revb_cable.h"
#include "kvemu/sap/udp_programmer.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// The packets carry the address as two bytes, high byte first: 0x40 and then 0x58.
constexpr std::uint16_t kVersionBlock = 0x4058;

// Notes the programmer link's reply time-out of every probe packet.
class TimedPackets final : public kvemu::sap::PacketTypeHandler {
 public:
  explicit TimedPackets(std::shared_ptr<kvemu::bdm::BdmProgrammerPackets> packets)
      : packets_(std::move(packets)) {}
  // The time-out is noted while the exchange is running, because the link puts the old value back
  // afterwards and a test could no longer see it. The packet then goes on unchanged to the real
  // handler.
  std::optional<Bytes> handle(std::uint8_t packet_type, std::span<const std::uint8_t> packet) override {
    timeouts.push_back(kv::sap::get_sap_timeout());
    return packets_->handle(packet_type, packet);
  }
  std::vector<std::uint32_t> timeouts;

 private:
  std::shared_ptr<kvemu::bdm::BdmProgrammerPackets> packets_;
};

// The last byte goes through its own routine, since that is what sends the collected packet off.
// The packet must have at least one byte; writing i + 1 < size keeps the unsigned size from
// wrapping below zero.
void send_packet(const Bytes& packet) {
  for (std::size_t i = 0; i + 1 < packet.size(); ++i) send_probe_byte(packet[i]);
  send_last_probe_byte(packet.back());
}

TEST_F(ProgrammerCableTest, EachSendLastRoutineSendsTheWholePacketWithItsCodeAndTimeOutAnd225ms) {
  auto timed = std::make_shared<TimedPackets>(packets);
  // One handler is attached under both packet codes, so the times are noted in the same list
  // whichever code a routine uses.
  programmer.attach(kvemu::bdm::kProbeCommandPacket, timed);
  programmer.attach(kvemu::bdm::kFirmwareInfoPacket, timed);
  struct Case {
    const char* name;
    std::function<void(std::uint8_t)> send_last;
    std::uint8_t packet_code;
    std::uint32_t link_timeout_ms;
  };
  // Each time is the routine's own wait plus 225 ms for the link: 300 gives 525, 700 gives 925,
  // and the long and short waits of 5000 and 1250 give 5225 and 1475.
  const Case cases[] = {
      {"send_last_probe_byte", [](std::uint8_t b) { send_last_probe_byte(b); }, 21, 5225},
      {"short over USB", [](std::uint8_t b) { send_last_probe_byte_short(b); }, 21, 1475},
      {"timeout 300 ms", [](std::uint8_t b) { send_last_probe_byte_timeout(b, 300); }, 21, 525},
      {"expect", [](std::uint8_t b) { send_last_probe_byte_expect(b, 26); }, 26, 1475},
      {"expect 700 ms", [](std::uint8_t b) { send_last_probe_byte_expect_timeout(b, 26, 700); }, 26, 925},
      {"expect long", [](std::uint8_t b) { send_last_probe_byte_expect_long(b, 26); }, 26, 5225},
  };
  const std::uint32_t timeout_before = kv::sap::get_sap_timeout();
  for (const Case& c : cases) {
    // The list is emptied for each row, so the comparison also proves that there was one exchange
    // and no repeat.
    timed->timeouts.clear();
    send_probe_byte(7);
    c.send_last(2);
    const auto exchanges = take_exchanges();
    ASSERT_EQ(exchanges.size(), 1u) << c.name;
    EXPECT_EQ(exchanges[0].packet_code, c.packet_code) << c.name;
    EXPECT_EQ(exchanges[0].packet, (Bytes{7, 2})) << c.name << ": the escape byte travels too";
    EXPECT_EQ(timed->timeouts, (std::vector<std::uint32_t>{c.link_timeout_ms})) << c.name;
    EXPECT_EQ(kv::sap::get_sap_timeout(), timeout_before) << c.name << ": put back";
    EXPECT_EQ(packet_code(), kNormalPacketCode) << c.name << ": put back";
    EXPECT_EQ(HS_ERROR(), kHandshakeFull) << c.name;
    // After an exchange the index rests at 1, not 0; that is its value for an empty packet.
    EXPECT_EQ(programmer_transmit_index(), 1) << c.name;
  }
  send_probe_byte(7);
  send_last_probe_byte(2);
  EXPECT_EQ(take_exchanges()[0].packet_code, 21) << "the next exchange has the normal code again";
}

TEST_F(ProgrammerCableTest, TheAcknowledgeIsNoPartOfTheReply) {
  send_probe_byte(7);
  send_last_probe_byte(2);  // supply reading 0xA8, 0x00, then 0xEE
  // Three bytes arrive and two count, so the reader never sees the 0xEE as data.
  EXPECT_EQ(programmer_reply_length(), 2);
  EXPECT_EQ(probe_bytes_available(), 2);
  RECV16();
  EXPECT_EQ(last_received_value(), 0xA800u);
  EXPECT_EQ(probe_bytes_available(), 0);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  RECV16();
  EXPECT_EQ(HS_ERROR(), 0) << "nothing left for a second word";

  // The failed read above left the link failed; opening the port again makes it good for the next
  // part.
  ASSERT_TRUE(open_cable_port(101));
  probe.config().probe_flag = 0x5C;
  send_probe_byte(7);
  send_last_probe_byte_expect_long(163, 26);
  ASSERT_EQ(programmer_reply_length(), 1);
  // The reply has a single data byte, so the word read yields 0x5C and still marks the link as
  // failed.
  RECV16();
  EXPECT_EQ(last_received_value(), 0x5Cu) << "a word with one byte left keeps that byte";
  EXPECT_EQ(HS_ERROR(), 0);

  ASSERT_TRUE(open_cable_port(101));
  // The last byte of the packet is the number of bytes wanted, so three of the four characters of
  // "4.17" come back.
  send_packet({4, kVersionBlock >> 8, kVersionBlock & 0xFF, 3});
  EXPECT_EQ(receive_probe_byte(), '4');
  EXPECT_EQ(receive_probe_byte(), '.');
  EXPECT_EQ(receive_probe_byte(), '1');
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  EXPECT_EQ(receive_probe_byte(), 0);
  EXPECT_EQ(HS_ERROR(), 0) << "the reply is used up";
}

TEST_F(ProgrammerCableTest, AReplyWithoutItsAcknowledgeOrWithoutAnyByteFailsTheLink) {
  struct Case {
    const char* name;
    Bytes packet;
    int dropped_acknowledges;
  };
  const Case cases[] = {
      {"data without acknowledge", {7, 2}, 1},
      {"no byte at all", {7, 3, 8}, 1},
      {"no reply", {7, 99}, 0},
  };
  for (const Case& c : cases) {
    // The port is opened again for each row, because the row before leaves the link failed.
    ASSERT_TRUE(open_cable_port(101)) << c.name;
    // The dropping is limited to one acknowledge, so it is used up within the row and the good
    // exchange at the end gets its own.
    packets->drop_acknowledges(c.dropped_acknowledges);
    send_packet(c.packet);
    EXPECT_EQ(HS_ERROR(), 0) << c.name;
    EXPECT_EQ(programmer_transmit_index(), 1) << c.name;
    EXPECT_EQ(probe_bytes_available(), 0) << c.name;
    // The send itself does not throw; the failure is kept in the handshake value until HS_GOOD
    // looks at it.
    EXPECT_THROW(HS_GOOD(), kv::CommandException) << c.name;
  }
  ASSERT_TRUE(open_cable_port(101));
  // The same packet as in the second row, now with its acknowledge: a length of 0 is then a valid
  // reply and no failure.
  send_packet({7, 3, 8});
  EXPECT_EQ(HS_ERROR(), kHandshakeFull) << "an acknowledge alone is a good reply";
  EXPECT_EQ(programmer_reply_length(), 0);
}

TEST_F(ProgrammerCableTest, APacketLongerThanTheTransmitBufferIsDropped) {
  kv::testing::CapturingLogSink log;
  // The loop runs to the capacity inclusive, so it sends one byte more than fits. The link fails
  // at that byte, although no last byte was ever sent.
  for (std::uint32_t i = 0; i <= kProgrammerPacketCapacity; ++i) send_probe_byte(0);
  EXPECT_EQ(HS_ERROR(), 0);
  EXPECT_TRUE(logged(log.lines(), "PROGRAMMER PACKET LONGER THAN THE TRANSMIT BUFFER"));
  ASSERT_TRUE(open_cable_port(101));
  send_packet({7, 2});
  const auto exchanges = take_exchanges();
  // One exchange with two bytes shows both that the overlong packet never went out and that
  // nothing of it was left in the buffer.
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].packet, (Bytes{7, 2}));
}

// Over the network the short routine waits as long as the others.
TEST_F(CableTest, AProgrammerOnTheNetworkGetsItsRepliesStrippedAndTheLongTimeOut) {
  kvemu::sap::ProgrammerModel programmer;
  kvemu::bdm::BdmProbe probe;
  // The probe's own handler is attached first and then wrapped and attached again, so the timing
  // wrapper takes its place for the command packets.
  auto timed = std::make_shared<TimedPackets>(kvemu::bdm::attach_bdm_probe(programmer, probe));
  programmer.attach(kvemu::bdm::kProbeCommandPacket, timed);
  kvemu::sap::UdpProgrammer server(programmer);
  // The server listens on a port of its own, which has to be made known before the cable port is
  // opened, as the opening looks for the programmer there.
  kv::ethernet::set_configured_device_port(server.port());
  kv::ethernet::internal::set_discovery_wait(2000, 1);
  select_profile(kv::unitwin::kArmProfile);
  ASSERT_TRUE(open_cable_port(41));
  // Checks that port 41 really leads over the network; over USB the short routine would wait 1475
  // ms and the expectation below would be wrong.
  ASSERT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_EthernetMode);

  send_probe_byte(4);
  send_probe_byte(kVersionBlock >> 8);
  send_probe_byte(kVersionBlock & 0xFF);
  send_last_probe_byte_short(4);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  EXPECT_EQ(timed->timeouts, (std::vector<std::uint32_t>{5225}));
  EXPECT_EQ(programmer_reply_length(), 4);
  RECV16();
  // A word is put together high byte first, so '4' and '.' give 0x342E, and the '1' and '7' after
  // them give 0x3137.
  EXPECT_EQ(last_received_value(), static_cast<std::uint32_t>('4' << 8 | '.'));
  RECV16();
  EXPECT_EQ(last_received_value(), static_cast<std::uint32_t>('1' << 8 | '7'));
  EXPECT_EQ(probe_bytes_available(), 0);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

}  // namespace
}  // namespace unitwintest
