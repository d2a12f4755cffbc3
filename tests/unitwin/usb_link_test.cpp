// The link over the USB probe: one framed transfer per packet, the 0xEE
// acknowledge ahead of the reply, reply bytes and words, and a failed link
// that touches nothing until the port is opened again.
#include <gtest/gtest.h>

#include <functional>

#include "cable_fixture.h"
#include "kv/command_exception.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// Runs packets from the byte-level send calls over the emulated USB probe and checks what comes
// back. Bytes gather in one transmit buffer until a send-last routine exchanges them in a single
// transfer, after which reply bytes are taken singly or as words. HS_ERROR is the state these
// calls share: kHandshakeFull means the link works, zero makes later sends and reads do nothing,
// and opening the port restores it. Tests that break the link therefore reopen port 21 before they
// send again.
constexpr std::uint16_t kVersionBlock = 0x4058;

// Queues all bytes but the last, then lets send_last_probe_byte start the transfer. The packet
// must hold at least one byte, because back() on an empty vector is undefined.
void send_packet(const Bytes& packet) {
  for (std::size_t i = 0; i + 1 < packet.size(); ++i) send_probe_byte(packet[i]);
  send_last_probe_byte(packet.back());
}

TEST_F(UsbCableTest, EachSendLastRoutineExchangesThePacketAndGivesTheDriverItsTimeOutAnd100ms) {
  struct Case {
    const char* name;
    std::function<void(std::uint8_t)> send_last;
    int driver_timeout_ms;
  };
  // The last column is the routine's own time-out plus 100 ms: an explicit 300 becomes 400 and 700
  // becomes 800. The routines that take no time-out give the driver 1350 or 5100.
  const Case cases[] = {
      {"send_last_probe_byte", [](std::uint8_t b) { send_last_probe_byte(b); }, 5100},
      {"short", [](std::uint8_t b) { send_last_probe_byte_short(b); }, 1350},
      {"timeout 300 ms", [](std::uint8_t b) { send_last_probe_byte_timeout(b, 300); }, 400},
      {"expect", [](std::uint8_t b) { send_last_probe_byte_expect(b, kFirmwareInfoPacketCode); }, 1350},
      {"expect 700 ms",
       [](std::uint8_t b) { send_last_probe_byte_expect_timeout(b, kFirmwareInfoPacketCode, 700); }, 800},
      {"expect long", [](std::uint8_t b) { send_last_probe_byte_expect_long(b, kFirmwareInfoPacketCode); },
       5100},
  };
  for (const Case& c : cases) {
    send_probe_byte(7);
    c.send_last(2);
    EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 2}})) << c.name;
    EXPECT_EQ(take_reply_read_timeouts(), (std::vector<int>{c.driver_timeout_ms})) << c.name;
    // The exchange empties the transmit buffer, so the next case starts its packet at the first
    // byte.
    EXPECT_EQ(usb_payload_count(), 0) << c.name;
    // Takes both reply bytes, 0xA8 and 0x00, which leaves nothing over for the next case.
    RECV16();
    EXPECT_EQ(last_received_value(), 0xA800u) << c.name << ": the supply reading, high byte first";
    EXPECT_EQ(HS_ERROR(), kHandshakeFull) << c.name;
    EXPECT_EQ(packet_code(), kNormalPacketCode) << c.name;
  }
}

TEST_F(UsbCableTest, RepliesComeByteByByteOrAsWordsUntilNoneIsLeft) {
  // The block number travels high byte first, as 0x40 and 0x58. The four reply bytes that follow
  // spell "4.17".
  send_packet({4, kVersionBlock >> 8, kVersionBlock & 0xFF, 4});
  EXPECT_EQ(probe_bytes_available(), 4);
  EXPECT_EQ(receive_probe_byte(), '4');
  EXPECT_EQ(last_received_value(), static_cast<std::uint32_t>('4'));
  EXPECT_EQ(receive_probe_byte(), '.');
  RECV16();
  // A word puts the first byte received on top: '1' is 0x31 and '7' is 0x37, giving 0x3137.
  EXPECT_EQ(last_received_value(), static_cast<std::uint32_t>('1' << 8 | '7'));
  EXPECT_EQ(probe_bytes_available(), 0);

  kv::testing::CapturingLogSink log;
  // The clock counts microseconds, so the wait below must last one second with at most 10 ms on
  // top.
  const std::int64_t before = sandbox.clock.now();
  EXPECT_EQ(receive_probe_byte(), 0);
  EXPECT_GE(sandbox.clock.now() - before, 1'000'000) << "a missing reply byte is waited for a second";
  EXPECT_LT(sandbox.clock.now() - before, 1'010'000);
  EXPECT_EQ(HS_ERROR(), 0);
  EXPECT_TRUE(logged(log.lines(), " : ERROR HS_ERROR=0 (100)"));
}

TEST_F(UsbCableTest, AWordWithOnlyOneByteLeftFailsSilentlyAndKeepsTheLastValue) {
  usb_side->cut_replies(1);
  send_probe_byte(7);
  send_last_probe_byte_short(2);
  ASSERT_EQ(HS_ERROR(), kHandshakeFull) << "the acknowledge came";
  // A marker value: had RECV16 stored a half-read word, 0x1234 would be gone.
  set_last_received_value(0x1234);
  kv::testing::CapturingLogSink log;
  RECV16();
  EXPECT_EQ(HS_ERROR(), 0);
  EXPECT_EQ(last_received_value(), 0x1234u);
  // Unlike receive_probe_byte on an empty reply, a short word sets HS_ERROR to zero without
  // writing an error line.
  EXPECT_FALSE(logged(log.lines(), "HS_ERROR=0"));
}

TEST_F(UsbCableTest, AProbeThatDoesNotAcknowledgeFailsTheLinkAndHsGoodEndsTheCommand) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    Bytes packet;
  };
  const Case cases[] = {
      {"wrong acknowledge", [this] { usb_side->corrupt_acknowledges(1, 0x55); }, {7, 2}},
      {"unknown command", [] {}, {7, 99}},
      {"probe ignores the request", [this] { device->ignore_requests(1); }, {7, 2}},
      {"failed write", [this] { device->fail_writes(1); }, {7, 2}},
  };
  for (const Case& c : cases) {
    // Each case leaves HS_ERROR at zero, and on such a link the next packet would not be sent at
    // all.
    ASSERT_TRUE(open_cable_port(21)) << c.name;
    // The fault is set up after the open, so that it meets the packet under test.
    c.fault();
    const std::int64_t before = sandbox.clock.now();
    send_packet(c.packet);
    EXPECT_EQ(HS_ERROR(), 0) << c.name;
    // 5'100'000 microseconds is the 5100 ms that send_last_probe_byte gives the driver.
    EXPECT_LT(sandbox.clock.now() - before, 5'100'000) << c.name << ": within the command's time-out";

    kv::testing::CapturingLogSink log;
    try {
      HS_GOOD();
      ADD_FAILURE() << c.name << ": HS_GOOD returned";
    } catch (const kv::CommandException& e) {
      // The exception carries no text; the message for the user goes to the log instead, with
      // HE=$00xx showing the zeroed HS_ERROR.
      EXPECT_STREQ(e.what(), "") << c.name;
    }
    EXPECT_TRUE(
        logged(log.lines(), "(HC=$FFxx/HE=$00xx)HS_GOOD: An ERROR has occured. Will Attempt to recover."))
        << c.name;
  }
}

TEST_F(UsbCableTest, OnAFailedLinkACommandSendsNothingAndReadsNothing) {
  set_HS_ERROR(0);
  set_last_received_value(0x4321);
  kv::testing::CapturingLogSink log;
  send_packet({7, 2});
  RECV16();
  EXPECT_EQ(last_received_value(), 0x4321u) << "RECV16 leaves the last value";
  // A byte read on a failed link also overwrites the last value with zero, whereas RECV16 leaves
  // it alone.
  EXPECT_EQ(receive_probe_byte(), 0);
  EXPECT_EQ(last_received_value(), 0u);
  EXPECT_EQ(probe_bytes_available(), 0);
  EXPECT_TRUE(take_packets().empty());
  EXPECT_TRUE(logged(log.lines(), " : ALREADY ERROR HS_ERROR=0!!!!!!!!!!!!!!!!!!"));

  ASSERT_TRUE(open_cable_port(21));
  send_packet({7, 2});
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 2}})) << "the port open makes the link usable again";
}

TEST_F(UsbCableTest, APacketLeftHalfBuiltByAFailureIsNeverSentInFrontOfTheNextCommand) {
  send_probe_byte(7);
  send_probe_byte(3);
  set_HS_ERROR(0);  // as a command guard does
  // The open has to drop the queued 7 and 3, or the next transfer would read 7, 3, 7, 2.
  ASSERT_TRUE(open_cable_port(21));
  send_packet({7, 2});
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 2}}));

  kv::testing::CapturingLogSink log;
  // Fills the buffer exactly to its capacity, which is still allowed; the following byte is the
  // first that fails the link.
  for (std::uint32_t i = 0; i < kUsbPayloadCapacity; ++i) send_probe_byte(0);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull) << "the transmit buffer holds this much";
  send_probe_byte(0);
  EXPECT_EQ(HS_ERROR(), 0) << "one byte more does not fit";
  EXPECT_TRUE(logged(log.lines(), "USB PACKET LONGER THAN THE TRANSMIT BUFFER"));
  ASSERT_TRUE(open_cable_port(21));
  send_packet({7, 2});
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 2}}));
}

TEST_F(UsbCableTest, HsGoodAsksTheDriverToo) {
  EXPECT_TRUE(HS_GOOD());
  device->ignore_requests(1);
  send_packet({7, 2});
  // Puts the link state back to good, so that only the driver's own status can make HS_GOOD throw.
  set_HS_ERROR(kHandshakeFull);
  EXPECT_THROW(HS_GOOD(), kv::CommandException) << "the driver still reports the failed read";
  set_handshake_check_enabled(false);
  // With the check off, even a zero HS_ERROR lets HS_GOOD return true.
  set_HS_ERROR(0);
  EXPECT_TRUE(HS_GOOD()) << "the check switched off";
}

TEST_F(UsbCableTest, HardwareKindsWithoutALinkDoNothing) {
  for (const KVhardware_type kind : {KVhardware_type::KVVemtorNotApplicable, KVhardware_type::KVUnknown}) {
    set_current_hardware_type(kind);
    set_last_received_value(0x77);
    send_packet({7, 2});
    RECV16();
    EXPECT_EQ(last_received_value(), 0x77u);
    EXPECT_EQ(receive_probe_byte(), 0);
    EXPECT_EQ(probe_bytes_available(), 0);
    EXPECT_EQ(read_port_register(kCableBase + 1), 0);
    // These kinds report 1200, while the USB probe's block size is 1008.
    EXPECT_EQ(max_block_size(), 1200);
    EXPECT_EQ(HS_ERROR(), kHandshakeFull) << "nothing failed";
  }
  EXPECT_TRUE(take_packets().empty());
}

TEST_F(UsbCableTest, TheLogPrefixShowsTheHighBytesAndTheBlockSizeFitsTheProbe) {
  EXPECT_EQ(format_handshake_state(), "(HC=$FFxx/HE=$FFxx)");
  // Only the high byte is printed, so 0x12AB shows as $12xx, and the HC half does not change with
  // it.
  set_HS_ERROR(0x12AB);
  EXPECT_EQ(format_handshake_state(), "(HC=$FFxx/HE=$12xx)");
  EXPECT_EQ(max_block_size(), 1008);
}

}  // namespace
}  // namespace unitwintest
