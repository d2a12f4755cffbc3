// The byte protocol over the stand-alone programmer's command protocol: the
// probe packet as one programmer command, the reply's trailing 0xEE.
#include <gtest/gtest.h>

#include <deque>

#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sapinterface.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kvemu/sap/usb_programmer.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

// Programmer commands go to the programmer model; probe packets get the
// replies the test queues.
class ProbePacketsOnTop final : public kvemu::FramePayloadHandler {
 public:
  // Keeps a plain reference to the model, so the model must outlive each request that the device
  // passes on.
  explicit ProbePacketsOnTop(kvemu::sap::ProgrammerModel& model) : model_(model) {}
  // The first payload byte is the packet type. Types 16 and 26 are recorded and answered from the
  // queue, while other types go to the model without that byte.
  std::optional<Bytes> handle_request(std::span<const std::uint8_t> payload) override {
    if (payload.empty()) return std::nullopt;
    if (payload[0] != 16 && payload[0] != 26) return model_.handle(payload[0], payload.subspan(1)).reply;
    probe_packets.emplace_back(payload.begin(), payload.end());
    // The time-out is sampled while the request is being handled, because the sender puts the old
    // value back before the test could look.
    timeouts.push_back(kv::sap::get_sap_timeout());
    // An exhausted queue means no reply at all, which differs from a queued empty reply. The tests
    // use both.
    if (replies.empty()) return std::nullopt;
    Bytes reply = replies.front();
    replies.pop_front();
    return reply;
  }
  std::deque<Bytes> replies;
  std::vector<Bytes> probe_packets;
  std::vector<std::uint32_t> timeouts;

 private:
  kvemu::sap::ProgrammerModel& model_;
};

class ProgrammerTransportTest : public ProbeTest {
 protected:
  void SetUp() override {
    auto device = kvemu::sap::make_usb_programmer(model, "P1");
    device->set_payload_handler(packets);
    standin.registry().plug(1, device);
    // The port list has to be rebuilt after the device is plugged in, or the driver load below
    // could work from a list made without it.
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(101));
    ASSERT_EQ(kv::probe::probe_transport_kind(), kv::transport::TransportKind::programmer);
  }
  kvemu::sap::ProgrammerModel model;
  std::shared_ptr<ProbePacketsOnTop> packets = std::make_shared<ProbePacketsOnTop>(model);
};

TEST_F(ProgrammerTransportTest, ProbePacketTravelsAsOneProgrammerCommandWithALongerTimeout) {
  // One reply per packet, in sending order. The two sequences below must not produce a third
  // packet.
  packets->replies = {{0xEE}, {0x00, 0x01, 0x02, 0x03, 0xEE}};
  const std::uint32_t timeout_before = kv::sap::get_sap_timeout();
  // Bytes are only collected until the "last" call sends them. Byte 7 is dropped, 10 becomes 110
  // through the command offset of 100, and 3 follows unchanged, which gives 16, 110, 3.
  kv::probe::send_probe_byte(7);
  kv::probe::send_probe_byte(10);
  kv::probe::send_last_probe_byte(3);
  kv::probe::send_probe_byte(7);
  kv::probe::send_probe_byte(162);
  // The offset of 0 also governs the 162 collected earlier, so the offset can only be applied when
  // the packet is sent, not when a byte is added.
  kv::probe::send_last_probe_byte_typed(1, 26, 0);
  ASSERT_EQ(packets->probe_packets.size(), 2u);
  EXPECT_EQ(packets->probe_packets[0], (Bytes{16, 110, 3})) << "the escape byte is not sent";
  EXPECT_EQ(packets->timeouts[0], 5000u + 225u);
  EXPECT_EQ(packets->probe_packets[1], (Bytes{26, 162, 1})) << "typed: packet type 26, offset 0";
  EXPECT_EQ(kv::sap::get_sap_timeout(), timeout_before) << "the reply time-out is restored";
  EXPECT_EQ(kv::probe::probe_packet_type(), 16) << "the packet settings are restored";
  EXPECT_EQ(kv::probe::probe_command_offset(), 100);
  EXPECT_TRUE(kv::probe::hs_error_good());
}

TEST_F(ProgrammerTransportTest, ReplyBytesBeforeTheAcknowledgeAreTheData) {
  struct Case {
    Bytes reply;
    bool good_after_send;
    std::uint16_t available;
    std::uint16_t word;
    bool good_after_read;
  };
  // The trailing 0xEE is removed from the data and its absence fails the send. Reading a word
  // needs two bytes: 0x12, 0x34 gives 0x1234, while a lone 0x12 gives 0 and sets the error state.
  const Case cases[] = {
      {{0x12, 0x34, 0xEE}, true, 2, 0x1234, true},
      {{0x12, 0x34, 0x56, 0xEE}, true, 3, 0x1234, true},
      {{0x12, 0xEE}, true, 1, 0, false},  // one unread byte counts as one
      {{0xEE}, true, 0, 0, false},
      {{0x12, 0x34}, false, 0, 0, false},
      {{}, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The failing rows leave the error state set, so it is cleared before each row to keep the
    // rows independent.
    kv::probe::set_HS_ERROR(kv::probe::kHsGood);
    packets->replies = {c.reply};
    kv::probe::send_probe_byte(7);
    kv::probe::send_last_probe_byte(0);
    EXPECT_EQ(kv::probe::hs_error_good(), c.good_after_send) << ::testing::PrintToString(c.reply);
    EXPECT_EQ(kv::probe::probe_bytes_available(), c.available) << ::testing::PrintToString(c.reply);
    // The read comes after the count is checked because it consumes data and can itself change the
    // error state.
    EXPECT_EQ(kv::probe::RECV16(), c.word) << ::testing::PrintToString(c.reply);
    EXPECT_EQ(kv::probe::hs_error_good(), c.good_after_read) << ::testing::PrintToString(c.reply);
  }
  kv::probe::set_HS_ERROR(kv::probe::kHsGood);
  kv::testing::CapturingLogSink log;
  // With nothing queued the handler returns no reply, unlike the empty reply in the last row of
  // the table.
  packets->replies.clear();
  kv::probe::send_probe_byte(7);
  kv::probe::send_last_probe_byte(0);
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_TRUE(logged(log.lines(), " ERROR RECEIVING RESPONSE FROM HARDWARE : HS_ERROR := 0"));
}

TEST_F(ProgrammerTransportTest, ResetCableContactsTheProgrammerAndSelectsSwd) {
  kv::transport::connection_settings().debug_mode = kv::transport::kDebugModeSwd;
  // Only one probe reply is queued, so a second probe packet would go unanswered.
  packets->replies = {{0x11, 0x11, 0xEE}};
  kv::probe::RESET_CABLE();
  ASSERT_TRUE(kv::probe::hs_error_good());
  // Counting the matches, instead of stopping at the first, also catches a banner that is printed
  // twice.
  int detected = 0;
  for (const auto& line : sandbox.host.output())
    detected += line.find("HALBERD detected - Flash Version 9.99") != std::string::npos;
  EXPECT_EQ(detected, 1) << "a version text without its dot reads as 9.99";
  ASSERT_FALSE(packets->probe_packets.empty());
  // With the offset of 100, the 103 stands for command byte 3, followed by its argument 255.
  EXPECT_EQ(packets->probe_packets[0], (Bytes{16, 103, 255}));
  EXPECT_TRUE(kv::probe::swd_in_use());
}

}  // namespace
}  // namespace probetest
