// The framed device on its own, fed with frames written out by hand from the
// wire rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "kvemu/framed_usb_device.h"
#include "kvemu/scripted_usb_devices.h"

namespace kvemu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The length field always tells the payload's size; the frame holds what fits.
Bytes request(std::uint8_t h0, std::uint8_t h1, const Bytes& payload, std::size_t frame) {
  // The filler is not zero, so bytes taken from beyond the payload would show when recorded
  // requests are compared.
  Bytes bytes(frame, 0x5A);
  bytes[0] = h0;
  bytes[1] = h1;
  bytes[2] = static_cast<std::uint8_t>(payload.size() >> 8);
  bytes[3] = static_cast<std::uint8_t>(payload.size());
  std::copy_n(payload.begin(), std::min(payload.size(), frame - 4), bytes.begin() + 4);
  return bytes;
}

// Sends the payload back unchanged, so the length of a request also picks the form of its reply.
class Echo final : public FramePayloadHandler {
 public:
  std::optional<Bytes> handle_request(std::span<const std::uint8_t> payload) override {
    if (payload.size() == 1 && payload[0] == 0) return std::nullopt;
    return Bytes(payload.begin(), payload.end());
  }
};

// The release decides the headers a device expects: 0x0100 is 256 and lies below the known range
// of 2320 to 2361, so such a device takes AA 55 and BB 66.
FramedUsbDevice device(std::uint16_t product_id, std::uint16_t release) {
  FramedDeviceConfig config;
  config.vendor_id = 0x4B56;
  config.product_id = product_id;
  config.release = release;
  config.identification = "Kelvane,USB-TH-ARM,E1";
  return FramedUsbDevice(config);
}

Bytes read_all(FramedUsbDevice& d, int size) {
  Bytes bytes(static_cast<std::size_t>(size));
  int n = d.bulk_read(kReplyEndpoint, bytes.data(), size, 10);
  // A negative result is an error code and yields an empty vector, so callers need only look at
  // the bytes.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

TEST(FramedUsbDevice, AnswersTheIdentificationRequestInAShortReply) {
  FramedUsbDevice d = device(0x10, 0x0100);
  const Bytes frame = request(0xAA, 0x55, {0x01, 0x0B}, 256);
  EXPECT_EQ(d.bulk_write(kRequestEndpoint, frame.data(), 256, 10), 256);
  const Bytes reply = read_all(d, 256);
  ASSERT_EQ(reply.size(), 256u);
  EXPECT_EQ(reply[0], 0x99);
  EXPECT_EQ(reply[1], 0x66);
  EXPECT_EQ(reply[2] << 8 | reply[3], 21);
  EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 25), "Kelvane,USB-TH-ARM,E1");
  // The first read took the whole frame, so the queue is empty again and this one times out.
  EXPECT_EQ(d.bulk_read(kReplyEndpoint, Bytes(256).data(), 256, 10), -ETIMEDOUT);
}

// The cases reach the choice of form by different ways: product id 0x10 (16) lies outside both
// ranges and takes five pieces, 2 and 139 lie in 1 to 8 and 136 to 141, and the last gets whole
// frames from release 2340 alone, with the other header pair.
TEST(FramedUsbDevice, TakesLongRequestsInTheFormOfItsKind) {
  Bytes payload(600);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
  struct Case {
    std::uint16_t product_id, release;
    std::uint8_t h0, h1;
    bool whole;
  } cases[] = {{0x10, 0x0100, 0xBB, 0x66, false},
               {0x02, 0x0100, 0xBB, 0x66, true},
               {139, 0x0100, 0xBB, 0x66, true},
               {0x10, 2340, 0xBC, 0x67, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product_id);
    FramedUsbDevice d = device(c.product_id, c.release);
    d.set_payload_handler(std::make_shared<Echo>());
    const Bytes frame = request(c.h0, c.h1, payload, 1280);
    if (c.whole) {
      EXPECT_EQ(d.bulk_write(kRequestEndpoint, frame.data(), 1280, 10), 1280);
    } else {
      for (int part = 0; part < 5; ++part)
        EXPECT_EQ(d.bulk_write(kRequestEndpoint, frame.data() + 256 * part, 256, 10), 256);
    }
    ASSERT_EQ(d.requests().size(), 1u);
    EXPECT_EQ(d.requests()[0], payload);
    EXPECT_TRUE(d.protocol_errors().empty());
    // Two reads share one reply: the first takes 256 of its 1280 bytes, the second the remaining
    // 1024.
    const Bytes head = read_all(d, 256);
    const Bytes rest = read_all(d, 1024);
    ASSERT_EQ(head.size() + rest.size(), 1280u);
    EXPECT_EQ(head[0], 0x88);
    EXPECT_EQ(head[1], 0xA5);
    EXPECT_EQ(head[2] << 8 | head[3], 600);
  }
}

// Each case runs on a fresh device and must end in exactly one recorded error and no recorded
// request. A payload too big for its frame is still claimed in the length field: 253 bytes are
// written as 0x00 0xFD, one above the short limit. Where the size is smaller than the frame, only
// the first 256 bytes are sent.
TEST(FramedUsbDevice, StallsRequestsInTheWrongForm) {
  struct Case {
    const char* what;
    std::uint16_t product_id, release;
    Bytes frame;
    int size;
  } cases[] = {
      {"plain header to a known release", 0x10, 2320, request(0xAA, 0x55, {1}, 256), 256},
      {"known-release header to a plain device", 0x10, 0x0100, request(0xAB, 0x56, {1}, 256), 256},
      {"short request in a long transfer", 0x10, 0x0100, request(0xAA, 0x55, {1}, 1280), 1280},
      {"short request claiming 253 bytes", 0x10, 0x0100, request(0xAA, 0x55, Bytes(253), 256), 256},
      {"empty short request", 0x10, 0x0100, request(0xAA, 0x55, {}, 256), 256},
      {"whole long frame to a device of five transfers", 0x10, 0x0100, request(0xBB, 0x66, Bytes(300), 1280),
       1280},
      {"long frame in pieces to a device of whole frames", 0x03, 0x0100,
       request(0xBB, 0x66, Bytes(300), 1280), 256},
      {"long frame of a short payload", 0x03, 0x0100, request(0xBB, 0x66, Bytes(100), 1280), 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramedUsbDevice d = device(c.product_id, c.release);
    EXPECT_EQ(d.bulk_write(kRequestEndpoint, c.frame.data(), c.size, 10), -EPIPE);
    EXPECT_EQ(d.protocol_errors().size(), 1u);
    EXPECT_TRUE(d.requests().empty());
  }
}

// The failed write never becomes a request, while the ignored one does but queues no reply; with
// the answered third that makes two. The raw bytes are queued before the third write, so they come
// out first, as a unit of 3 although 256 were asked for.
TEST(FramedUsbDevice, FaultsAreInjectedInOrder) {
  FramedUsbDevice d = device(0x10, 0x0100);
  const Bytes frame = request(0xAA, 0x55, {0x01, 0x0B}, 256);
  d.fail_writes(1);
  EXPECT_EQ(d.bulk_write(kRequestEndpoint, frame.data(), 256, 10), -EIO);
  d.ignore_requests(1);
  EXPECT_EQ(d.bulk_write(kRequestEndpoint, frame.data(), 256, 10), 256);
  EXPECT_EQ(d.pending_reply_units(), 0u);
  d.queue_raw_reply({1, 2, 3});
  EXPECT_EQ(d.bulk_write(kRequestEndpoint, frame.data(), 256, 10), 256);
  EXPECT_EQ(read_all(d, 256), (Bytes{1, 2, 3}));
  EXPECT_EQ(read_all(d, 256).size(), 256u);
  EXPECT_EQ(d.requests().size(), 2u);
}

TEST(ScriptedUsbDevices, ParsesDevicesAndReportsBadLines) {
  const ScriptedUsbDevices scripted = parse_scripted_usb_devices(
      "# comment\n"
      "\n"
      "bus=2 vid=0x4B56 pid=0003 release=0200 ip=10.0.0.9 id=Kelvane,12,H3, with blanks \n"
      "vid=4B56 pid=10 id=Kelvane,USB-TH-ARM,P1\n"
      "vid=4B56 id=missing pid\n"
      "bus=0 vid=4B56 pid=10 id=x\n"
      "vid=4B56 pid=10 ip=300.1.1.1 id=x\n"
      "vid=10000 pid=10 id=x\n"
      "colour=red vid=1 pid=1 id=x\n");
  ASSERT_EQ(scripted.devices.size(), 2u);
  const ScriptedUsbDevice& first = scripted.devices[0];
  EXPECT_EQ(first.bus, 2);
  EXPECT_EQ(first.config.vendor_id, 0x4B56);
  EXPECT_EQ(first.config.product_id, 0x0003);
  EXPECT_EQ(first.config.release, 0x0200);
  EXPECT_EQ(first.config.network_address, (std::array<std::uint8_t, 4>{10, 0, 0, 9}));
  EXPECT_EQ(first.config.identification, "Kelvane,12,H3, with blanks");
  // This line has no bus= field, so the default stands.
  EXPECT_EQ(scripted.devices[1].bus, 1);
  EXPECT_EQ(scripted.devices[1].config.product_id, 0x10);
  ASSERT_EQ(scripted.errors.size(), 5u);
  EXPECT_EQ(scripted.errors[0].rfind("line 5: ", 0), 0u) << scripted.errors[0];
  EXPECT_EQ(scripted.errors[4].rfind("line 9: ", 0), 0u) << scripted.errors[4];
}

TEST(ScriptedUsbDevices, AModelLineNamesAWholeDeviceAndItsFirmware) {
  const ScriptedUsbDevices scripted = parse_scripted_usb_devices(
      "bus=3 model=usb-probe-m4 firmware=/tmp/a folder/kvfw_m4.bin \n"
      "model=usb-probe-m4\n"
      "model=usb-probe-m0 firmware=x.bin\n"
      "model=usb-probe-m4 vid=4B56 pid=10\n"
      "model=usb-probe-m4 id=Kelvane,USB-TH-ARM,P1\n"
      "vid=4B56 pid=10 firmware=x.bin\n"
      "model=usb-probe-m4 firmware=\n");
  ASSERT_EQ(scripted.devices.size(), 2u);
  EXPECT_EQ(scripted.devices[0].bus, 3);
  EXPECT_EQ(scripted.devices[0].model, kUsbProbeM4Model);
  // The path runs to the end of the line: the blank inside it stays, the one after it is trimmed.
  EXPECT_EQ(scripted.devices[0].firmware, "/tmp/a folder/kvfw_m4.bin");
  EXPECT_EQ(scripted.devices[1].model, kUsbProbeM4Model);
  EXPECT_EQ(scripted.devices[1].firmware, "");
  ASSERT_EQ(scripted.errors.size(), 5u);
  // The two good lines come first, so error i belongs to line i + 3: an unknown model, a model
  // with vid and pid, a model with an id, firmware without a model, and firmware= without a file.
  for (std::size_t i = 0; i < scripted.errors.size(); ++i)
    EXPECT_EQ(scripted.errors[i].rfind("line " + std::to_string(i + 3) + ": ", 0), 0u) << scripted.errors[i];
}

}  // namespace
}  // namespace kvemu
