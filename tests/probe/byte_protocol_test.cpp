// The byte protocol against the emulated probe: the frame on the wire, the
// acknowledge, stray bytes, the handshake gating and the reply waits.
#include <gtest/gtest.h>

#include "kv/probe/probe_protocol.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/usb_probe_io.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

class ByteProtocolTest : public ProbeTest {
 protected:
  void SetUp() override { open_probe(); }

  // The bytes of the last request frame written to the probe.
  Bytes last_frame_prefix(std::size_t n) const {
    // Searches from the newest transfer back and passes over those on other endpoints. A frame
    // shorter than n comes back whole, and with no request at all the result is empty.
    for (auto it = device->transfers().rbegin(); it != device->transfers().rend(); ++it)
      if (it->endpoint == kvemu::kRequestEndpoint)
        return Bytes(it->bytes.begin(),
                     it->bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, it->bytes.size())));
    return {};
  }
  // Takes a command of at least one byte, since back() needs one. The bytes before the last are
  // only collected; the last one closes the packet and sends it.
  static void send(const Bytes& command) {
    for (std::size_t i = 0; i + 1 < command.size(); ++i) kv::probe::send_probe_byte(command[i]);
    kv::probe::send_last_probe_byte_short(command.back());
  }
};

TEST_F(ByteProtocolTest, SpeedPacketLeavesAsTheGoldenFrameAndIsAcknowledged) {
  device->clear_transfers();
  send({7, 10, 3});
  // Two fixed bytes, the payload length 3 as a big-endian word, then the payload: four bytes in
  // front of it.
  EXPECT_EQ(last_frame_prefix(7), (Bytes{0xAA, 0x55, 0x00, 0x03, 0x07, 0x0A, 0x03}));
  EXPECT_EQ(new_requests(), (std::vector<Bytes>{{7, 10, 3}}));
  EXPECT_TRUE(kv::probe::hs_error_good());
  EXPECT_EQ(probe->observed().speed, 3);
  EXPECT_EQ(kv::probe::usb_command_count(), 0) << "the packet is empty again";
}

TEST_F(ByteProtocolTest, ReplyWordsAreBigEndianAndStrayBytesArePurgedBeforeTheNextPacket) {
  kv::testing::CapturingLogSink log;
  // The two bytes come behind the first reply, so the first RECV16 reads right and leaves them
  // waiting. Without the purge the next packet would meet 0x42 and 0x43 before its own answer.
  probe->add_stray_bytes({0x42, 0x43});
  send({7, 0});
  EXPECT_EQ(kv::probe::RECV16(), 0x0078);
  EXPECT_EQ(kv::probe::last_probe_value(), 0x0078u);
  EXPECT_EQ(kv::probe::probe_bytes_available(), 2) << "nobody asked for the stray bytes";
  send({7, 149});
  int purged = 0;
  for (const auto& line : log.lines())
    purged += line.find(" : WARNING - EXTRA CHARACTER REMOVED FROM PROTOCOL!") != std::string::npos;
  EXPECT_EQ(purged, 2);
  EXPECT_EQ(kv::probe::RECV16(), 0x00A5) << "the reply is not shifted by the stray bytes";
  EXPECT_TRUE(kv::probe::hs_error_good());
}

TEST_F(ByteProtocolTest, MissingAcknowledgeTurnsTheHandshakeBadAndGatesEverythingAfter) {
  kv::testing::CapturingLogSink log;
  probe->drop_acknowledges(1);
  send({7, 0});
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_EQ(kv::probe::HS_ERROR(), 0);
  EXPECT_TRUE(logged(log.lines(), "(HS_ERROR=0!!!) ERROR RECEIVING 0xEE FROM HARDWARE : HS_ERROR := 0"));
  EXPECT_EQ(kv::probe::hs_error_text(), "(HS_ERROR=0!!!)");

  clear_requests();
  kv::probe::send_probe_byte(7);
  EXPECT_EQ(kv::probe::usb_command_count(), 0) << "bytes are dropped while the handshake is bad";
  kv::probe::send_last_probe_byte(35);
  EXPECT_TRUE(new_requests().empty());
  // Reads return 0 while the handshake is bad, which is also a valid value, so a caller has to
  // tell the two apart by hs_error_good.
  EXPECT_EQ(kv::probe::receive_probe_byte(), 0);
  EXPECT_EQ(kv::probe::RECV16(), 0);
  EXPECT_EQ(kv::probe::probe_bytes_available(), 0);
  EXPECT_TRUE(logged(log.lines(), " : ALREADY ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!"));
  EXPECT_TRUE(logged(log.lines(), " : RECV16 ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!"));

  kv::probe::set_probe_recovery_enabled(false);
  // The result is true although the handshake is still the bad one from above, so in this setting
  // HS_GOOD is no proof that the probe answers.
  EXPECT_TRUE(kv::probe::HS_GOOD()) << "with recovery off HS_GOOD does not look";
}

TEST_F(ByteProtocolTest, SilentProbeAndMissingReplyDataFailAfterTheirWaits) {
  device->ignore_requests(1);
  send({7, 0});
  EXPECT_FALSE(kv::probe::hs_error_good()) << "no reply at all";

  // The silent request left the handshake bad, and while it is bad nothing is sent, so this must
  // come before the next packet.
  kv::probe::set_HS_ERROR(kv::probe::kHsGood);
  kv::transport::purge_usb_probe();
  // This packet is acknowledged but brings no data, so the failure comes from the read and not
  // from sending.
  send({7, 34});
  ASSERT_TRUE(kv::probe::hs_error_good());
  const std::int64_t before = sandbox.clock.now();
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(kv::probe::receive_probe_byte(), 0);
  EXPECT_GE(sandbox.clock.now() - before, 1'000'000) << "waits one second for the byte";
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_TRUE(logged(log.lines(), " : ERROR HS_ERROR=0 (100)"));
}

TEST_F(ByteProtocolTest, PacketLongerThanTheProbeTakesIsRefusedWhole) {
  const Bytes largest(1200, 0x11);
  Bytes command = largest;
  // Gives the packet a command that accepts data of differing length: the shift engine test sends
  // the same 7, 0x10 with just two data bytes.
  command[0] = 7;
  command[1] = 0x10;
  send(command);
  ASSERT_TRUE(kv::probe::hs_error_good());
  EXPECT_EQ(new_requests().back().size(), 1200u);

  clear_requests();
  kv::testing::CapturingLogSink log;
  command.push_back(0x22);
  send(command);
  EXPECT_FALSE(kv::probe::hs_error_good()) << "a 1201-byte packet is an error, not a cut packet";
  EXPECT_TRUE(new_requests().empty());
  EXPECT_TRUE(logged(log.lines(), "PROBE PACKET LONGER THAN 1200 BYTES"));
}

// A shift engine that records what the probe hands it and answers with
// the bytes it was given, inverted.
class RecordingEngine final : public kvemu::ShiftEngine {
 public:
  // Sees only the bytes after the two command bytes: the packet 7, 4, 0x0F, 0xF0 arrives as 0x0F,
  // 0xF0 and goes back as 0xF0, 0x0F. The reply is as long as the arguments.
  std::optional<Bytes> shift(kvemu::ShiftKind kind, std::span<const std::uint8_t> arguments) override {
    kinds.push_back(kind);
    Bytes reply;
    for (const std::uint8_t b : arguments) reply.push_back(static_cast<std::uint8_t>(~b));
    return reply;
  }
  void store_preset(std::uint8_t slot, std::span<const std::uint8_t> pattern) override {
    presets.emplace_back(slot, Bytes(pattern.begin(), pattern.end()));
  }
  void mode_selected(bool swd) override { modes.push_back(swd); }
  void speed_selected(std::uint8_t code) override { speeds.push_back(code); }
  std::vector<kvemu::ShiftKind> kinds;
  std::vector<std::pair<std::uint8_t, Bytes>> presets;
  std::vector<bool> modes;
  std::vector<std::uint8_t> speeds;
};

TEST_F(ByteProtocolTest, ShiftPacketsReachThePluggedShiftEngine) {
  // The test keeps its own share of the engine to read the records after the probe has used it.
  auto engine = std::make_shared<RecordingEngine>();
  probe->set_shift_engine(engine);
  send({7, 4, 0x0F, 0xF0});
  EXPECT_EQ(kv::probe::RECV16(), 0xF00F);
  send({7, 5, 0x01});
  EXPECT_EQ(kv::probe::receive_probe_byte(), 0xFE);
  send({7, 0x10, 9, 8});
  send({7, 3, 255});
  send({7, 10, 2});
  EXPECT_TRUE(kv::probe::hs_error_good());
  EXPECT_EQ(engine->kinds, (std::vector<kvemu::ShiftKind>{kvemu::ShiftKind::swd, kvemu::ShiftKind::jtag}));
  ASSERT_EQ(engine->presets.size(), 1u);
  EXPECT_EQ(engine->presets[0], (std::pair<std::uint8_t, Bytes>{0x10, {9, 8}}));
  EXPECT_EQ(engine->modes, (std::vector<bool>{true}));
  EXPECT_EQ(engine->speeds, (std::vector<std::uint8_t>{2}));
}

TEST_F(ByteProtocolTest, SpansMoveAsTheByteCallsWouldAndAShortReplyFails) {
  auto engine = std::make_shared<RecordingEngine>();
  probe->set_shift_engine(engine);
  const Bytes command{7, 4, 0x01, 0x02, 0x03, 0x04};
  send(command);
  // Four header bytes and the six of the command, kept for comparing with the frame the span calls
  // produce.
  const Bytes by_bytes = last_frame_prefix(4 + command.size());
  Bytes reply(4);
  ASSERT_TRUE(kv::probe::receive_probe_bytes(reply));

  kv::probe::send_probe_bytes(std::span(command).first(command.size() - 1));
  kv::probe::send_last_probe_byte_short(command.back());
  EXPECT_EQ(last_frame_prefix(4 + command.size()), by_bytes);
  Bytes again(4);
  EXPECT_TRUE(kv::probe::receive_probe_bytes(again));
  EXPECT_EQ(again, (Bytes{0xFE, 0xFD, 0xFC, 0xFB}));
  EXPECT_EQ(again, reply);
  EXPECT_EQ(kv::probe::last_probe_value(), 0xFBu);

  // Six bytes asked, four there: the four are kept, the rest read 0.
  send(command);
  // Filled with 0x55 so the two zeros at the end prove that the call cleared the missing bytes
  // rather than leaving them alone.
  Bytes longer(6, 0x55);
  EXPECT_FALSE(kv::probe::receive_probe_bytes(longer));
  EXPECT_EQ(longer, (Bytes{0xFE, 0xFD, 0xFC, 0xFB, 0, 0}));
  EXPECT_FALSE(kv::probe::hs_error_good());

  // The short reply left the handshake bad; without the reset the long span would be dropped for
  // that reason and not for its length.
  kv::probe::set_HS_ERROR(kv::probe::kHsGood);
  clear_requests();
  const Bytes too_long(1201, 0x11);
  kv::probe::send_probe_bytes(too_long);
  EXPECT_FALSE(kv::probe::hs_error_good()) << "refused whole, as byte by byte";
  EXPECT_EQ(kv::probe::usb_command_count(), 0);
  // With the handshake bad this last byte neither joins nor sends a packet, so no one-byte request
  // reaches the probe.
  kv::probe::send_last_probe_byte(0);
  EXPECT_TRUE(new_requests().empty());
}

}  // namespace
}  // namespace probetest
