// Request frames as the device receives them, reply frames as the client
// decodes them, and raw block reads.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "kv/testing/capture_log.h"
#include "kv/usb/usb_frames.h"
#include "kv/usb/wdusb_decl.h"
#include "usb_fixture.h"

namespace kvtest {
namespace {

using namespace kv::usb;
using Bytes = std::vector<std::uint8_t>;

// The values wrap at 256: index 36 gives 253 and index 37 gives 260, stored as 4. Neighbouring
// bytes therefore differ, and a payload shifted by one byte fails the comparison.
Bytes counting_payload(std::size_t n) {
  Bytes payload(n);
  for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return payload;
}

// A reply frame from the wire table: header, big-endian length, payload, padding.
Bytes reply_frame(std::uint8_t h0, std::uint8_t h1, std::uint16_t length, std::size_t frame_size) {
  // The claimed length and the real frame size are independent, so a test can build a frame that
  // claims more than it may hold. A length of 300 is stored as 0x01, 0x2C. From index 4 on each
  // byte is the low byte of its index, so the payload starts with 4. frame_size must be at least 4
  // for the header writes.
  Bytes frame(frame_size, 0xEE);
  frame[0] = h0;
  frame[1] = h1;
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 4; i < frame_size; ++i) frame[i] = static_cast<std::uint8_t>(i);
  return frame;
}

class UsbFrames : public UsbTest {
 protected:
  // Plugs a device and makes it the current one. The serial is the same "F1" each time, so a test
  // that loops over cases has to close and unplug the device before it opens the next.
  std::shared_ptr<kvemu::FramedUsbDevice> open_device(std::uint16_t product_id, std::uint16_t release) {
    auto device = plug(device_config(product_id, release, "Kelvane,USB-TH-ARM,F1,REV C"));
    EXPECT_TRUE(open_usb_device_by_serial(kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections, "F1"));
    // Opening already exchanges the identification with the device; dropping those transfers lets
    // a test count from zero.
    device->clear_transfers();
    return device;
  }
};

// The payload size picks the frame: up to 252 bytes fit a 256-byte frame with its 4-byte header,
// and 253 to 1276 take a 1280-byte frame. The product id or the release decides whether the long
// frame goes out as one transfer or as five of 256. Releases 2320 and 2361 also change the header
// bytes, while their neighbours 2319 and 2362 do not, which pins both ends of that range.
TEST_F(UsbFrames, RequestsTakeTheFrameAndTransfersOfTheirDevice) {
  struct Case {
    std::uint16_t product_id, release;
    std::size_t payload;
    std::uint8_t h0, h1;
    std::vector<int> transfers;
  } cases[] = {
      {0x10, 0x0100, 1, 0xAA, 0x55, {256}},
      {0x10, 0x0100, 252, 0xAA, 0x55, {256}},
      {0x10, 0x0100, 253, 0xBB, 0x66, {256, 256, 256, 256, 256}},
      {0x10, 0x0100, 1276, 0xBB, 0x66, {256, 256, 256, 256, 256}},
      {0x03, 0x0100, 253, 0xBB, 0x66, {1280}},
      {0x08, 0x0100, 1000, 0xBB, 0x66, {1280}},
      {0x09, 0x0100, 1000, 0xBB, 0x66, {256, 256, 256, 256, 256}},
      {136, 0x0100, 600, 0xBB, 0x66, {1280}},
      {141, 0x0100, 600, 0xBB, 0x66, {1280}},
      {142, 0x0100, 600, 0xBB, 0x66, {256, 256, 256, 256, 256}},
      {0x10, 2320, 10, 0xAB, 0x56, {256}},
      {0x10, 2361, 252, 0xAB, 0x56, {256}},
      {0x10, 2361, 300, 0xBC, 0x67, {1280}},
      {0x10, 2319, 10, 0xAA, 0x55, {256}},
      {0x10, 2362, 300, 0xBB, 0x66, {256, 256, 256, 256, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("product " + std::to_string(c.product_id) + " release " + std::to_string(c.release) +
                 " payload " + std::to_string(c.payload));
    auto device = open_device(c.product_id, c.release);
    const Bytes payload = counting_payload(c.payload);
    ASSERT_TRUE(usb_write(payload.data(), payload.size()));
    EXPECT_EQ(usb_last_status(), 0);

    // The transfers are joined again in the order the device got them, so the checks below see one
    // frame however it was split.
    Bytes wire;
    std::vector<int> sizes;
    for (const auto& transfer : device->transfers()) {
      EXPECT_EQ(transfer.endpoint, 0x02);
      sizes.push_back(transfer.requested);
      wire.insert(wire.end(), transfer.bytes.begin(), transfer.bytes.end());
    }
    EXPECT_EQ(sizes, c.transfers);
    ASSERT_GE(wire.size(), 4 + c.payload);
    EXPECT_EQ(wire[0], c.h0);
    EXPECT_EQ(wire[1], c.h1);
    // The length is big-endian: a payload of 1276 travels as 0x04, 0xFC, and 4 * 256 + 252 gives
    // 1276 again.
    EXPECT_EQ(wire[2] << 8 | wire[3], static_cast<int>(c.payload));
    EXPECT_EQ(Bytes(wire.begin() + 4, wire.begin() + 4 + static_cast<long>(c.payload)), payload);
    EXPECT_EQ(device->requests().back(), payload);
    // The streamed front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(device->protocol_errors().empty()) << device->protocol_errors().front();
    close_usb_devices();
    unplug_all();
  }
}

// 1277 is one byte more than the long frame carries. An empty request is refused too, and after
// all three attempts the device has seen no transfer.
TEST_F(UsbFrames, RequestsBeyondTheFrameAreRefusedNotCut) {
  auto device = open_device(0x10, 0x0100);
  for (std::size_t n : {std::size_t{1277}, std::size_t{2000}}) {
    SCOPED_TRACE(n);
    // Without this the second round could pass on the failure status left by the first.
    clear_usb_transfer_status();
    const Bytes payload = counting_payload(n);
    EXPECT_FALSE(usb_write(payload.data(), payload.size()));
    EXPECT_EQ(static_cast<std::uint32_t>(usb_last_status()), kUsbTransferFailedStatus);
  }
  const Bytes one = counting_payload(1);
  EXPECT_FALSE(usb_write(one.data(), 0));
  EXPECT_TRUE(device->transfers().empty());
}

// 700 bytes would need five transfers on this device. The first one fails and is still recorded,
// so a count of 1 shows that the other four were not tried. The second write starts a new frame
// and brings the status back to 0 without an explicit clear.
TEST_F(UsbFrames, AFailingTransferEndsTheFrameAndMarksTheStatus) {
  auto device = open_device(0x10, 0x0100);
  device->fail_writes(1);
  const Bytes payload = counting_payload(700);
  EXPECT_FALSE(usb_write(payload.data(), payload.size()));
  EXPECT_EQ(static_cast<std::uint32_t>(usb_last_status()), kUsbTransferFailedStatus);
  EXPECT_EQ(device->transfers().size(), 1u);
  EXPECT_TRUE(usb_write(payload.data(), payload.size()));
  EXPECT_EQ(usb_last_status(), 0);
}

// A reply counts only if its header is known, its size fits that header and its length fits the
// frame: at most 252 in 256 bytes and 1276 in 1280. A long header followed by only 256 bytes
// fails, as does a short one in a transfer of 100.
TEST_F(UsbFrames, RepliesAreCheckedByHeaderSizeAndLength) {
  struct Case {
    const char* what;
    Bytes unit;
    bool ok;
    std::size_t length;
  } cases[] = {
      {"short reply, 252 bytes", reply_frame(0x99, 0x66, 252, 256), true, 252},
      {"short reply, 0 bytes", reply_frame(0x99, 0x66, 0, 256), true, 0},
      {"short reply claiming 253", reply_frame(0x99, 0x66, 253, 256), false, 0},
      {"long reply, 1276 bytes", reply_frame(0x88, 0xA5, 1276, 1280), true, 1276},
      {"long reply, 253 bytes", reply_frame(0x88, 0xA5, 253, 1280), true, 253},
      {"long reply claiming 1277", reply_frame(0x88, 0xA5, 1277, 1280), false, 0},
      {"long header, rest missing", reply_frame(0x88, 0xA5, 300, 256), false, 0},
      {"unknown header", reply_frame(0x99, 0x67, 4, 256), false, 0},
      {"request header", reply_frame(0xAA, 0x55, 4, 256), false, 0},
      {"short transfer", reply_frame(0x99, 0x66, 4, 100), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto device = open_device(0x10, 0x0100);
    device->queue_raw_reply(c.unit);
    std::vector<std::uint8_t> buffer(2000, 0);
    // Starts at a value no case expects, so the refused replies must really set it to 0.
    std::size_t received = 99;
    EXPECT_EQ(usb_read(buffer, received, 100), c.ok);
    EXPECT_EQ(received, c.length);
    if (c.ok) {
      EXPECT_TRUE(
          std::equal(buffer.begin(), buffer.begin() + static_cast<long>(c.length), c.unit.begin() + 4));
    }
    close_usb_devices();
    unplug_all();
  }
}

// The first read takes 256 bytes, enough to see the long header. The other 1024 then come as four
// reads of 256 or as a single one, depending on the product id (0x04) or the release (2330).
TEST_F(UsbFrames, TheRestOfALongReplyIsReadAsTheDeviceSendsIt) {
  struct Case {
    std::uint16_t product_id, release;
    std::vector<int> reads;
  } cases[] = {
      {0x10, 0x0100, {256, 256, 256, 256, 256}},
      {0x04, 0x0100, {256, 1024}},
      {0x10, 2330, {256, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product_id);
    auto device = open_device(c.product_id, c.release);
    device->queue_raw_reply(reply_frame(0x88, 0xA5, 1000, 1280));
    std::vector<std::uint8_t> buffer(1276);
    std::size_t received = 0;
    EXPECT_TRUE(usb_read(buffer, received, 100));
    EXPECT_EQ(received, 1000u);
    std::vector<int> reads;
    for (const auto& transfer : device->transfers()) reads.push_back(transfer.requested);
    EXPECT_EQ(reads, c.reads);
    close_usb_devices();
    unplug_all();
  }
}

TEST_F(UsbFrames, ReceiveFailuresGoToTheDebugLog) {
  auto device = open_device(0x10, 0x0100);
  kv::testing::CapturingLogSink log;
  std::vector<std::uint8_t> buffer(1276);
  std::size_t received = 0;

  // The transfer itself succeeds here: all 256 bytes ($100) arrive and the logged error is 0. Only
  // the claimed length of 253 is over the limit of 252.
  device->queue_raw_reply(reply_frame(0x99, 0x66, 253, 256));
  EXPECT_FALSE(usb_read(buffer, received, 100));
  EXPECT_TRUE(log.contains("DUV:Receive ERROR : DATA LENGTH ERROR IN USB DATA RECEPTION."));
  EXPECT_TRUE(log.contains(
      "DUV:libusb_list_or_open_device : Receive Failed. BytesTransferred=$00000100 wdusb_dwerror=$00000000"));

  // Nothing is queued any more, so this read fails in the transfer: no bytes arrive and the status
  // is set.
  EXPECT_FALSE(usb_read(buffer, received, 100));
  EXPECT_EQ(static_cast<std::uint32_t>(usb_last_status()), kUsbTransferFailedStatus);
  EXPECT_TRUE(log.contains(
      "DUV:libusb_list_or_open_device : Receive Failed. BytesTransferred=$00000000 wdusb_dwerror=$20000015"));
}

// Raw blocks carry no frame header. 5000 bytes are asked for as 4096 and then 904, and the replies
// are queued in the same two pieces so that each read finds its own.
TEST_F(UsbFrames, BlockReadsGoInChunksOf4096) {
  auto device = open_device(0x10, 0x0100);
  Bytes data(5000);
  std::iota(data.begin(), data.end(), std::uint8_t{3});
  device->queue_raw_reply(Bytes(data.begin(), data.begin() + 4096));
  device->queue_raw_reply(Bytes(data.begin() + 4096, data.end()));
  Bytes buffer(5000);
  EXPECT_TRUE(usb_read_current_block(buffer.data(), buffer.size(), 100));
  EXPECT_EQ(buffer, data);
  ASSERT_EQ(device->transfers().size(), 2u);
  EXPECT_EQ(device->transfers()[0].requested, 4096);
  EXPECT_EQ(device->transfers()[1].requested, 904);

  device->queue_raw_reply(Bytes(100, 1));
  EXPECT_FALSE(usb_read_current_block(buffer.data(), 200, 100)) << "a short block is not a whole block";
  EXPECT_FALSE(usb_read_current_block(buffer.data(), 10, 100)) << "nothing left to read";
  EXPECT_EQ(static_cast<std::uint32_t>(usb_last_status()), kUsbTransferFailedStatus);
}

// A null handle is refused by each packet and block call, and the receive call still resets the
// count from 5 to 0.
TEST_F(UsbFrames, NoDeviceNoTransfer) {
  std::vector<std::uint8_t> buffer(16);
  std::size_t received = 5;
  EXPECT_FALSE(usb_send_packet(nullptr, buffer.data(), 4, 10));
  EXPECT_FALSE(usb_receive_packet(nullptr, buffer, received, 10));
  EXPECT_EQ(received, 0u);
  EXPECT_FALSE(usb_read_block(nullptr, buffer.data(), 4, 10));
}

}  // namespace
}  // namespace kvtest
