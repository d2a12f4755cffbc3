// Frames on the kit's pipes: both marker sets and their long forms, both
// ways, through echoing devices of the emulator; and the checks of a reply's
// length, of a write's length and of block reads, on scripted transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "kit_test_support.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/transport/wdusb_kit.h"

namespace kvtest {
namespace {

using kv::prog::usb_pipe_read;
using kv::prog::usb_pipe_write;

// The values wrap after 255, so long runs repeat every 256 bytes.
std::vector<std::uint8_t> counting_bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

struct Device {
  const char* serial;
  std::uint32_t product_id;
  std::uint32_t release;
  std::uint32_t interface_number;
  bool whole_frames;  // product ids 1..8, 136..141, releases 2320..2361
  bool own_markers;   // releases 2320..2361
};

// Releases 2319, 2320, 2361 and 2362 stand on both sides of each end of the range. PROG and BOARD
// get whole frames by product id (0x88 is 136) but keep the common markers, which shows that the
// two traits are separate.
constexpr Device kDevices[] = {
    {"SLOW", 0x10, 0x0100, 0, false, false},  {"REL2319", 0x10, 2319, 0, false, false},
    {"REL2320", 0x10, 2320, 0, true, true},   {"REL2361", 0x10, 2361, 0, true, true},
    {"REL2362", 0x10, 2362, 0, false, false}, {"PROG", 0x01, 0x0100, 0, true, false},
    {"BOARD", 0x88, 0x0100, 2, true, false},
};

class KitPipesTest : public ::testing::Test {
 protected:
  KitPipesTest() {
    sandbox.host.install();
    EXPECT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  }
  ~KitPipesTest() override { kv::prog::close_usb_driver_kit(); }

  // Tests note kit.count() before a step and pass it here to see just the transfers of that step.
  std::vector<FakeKit::Transfer> transfers_since(std::uint32_t first) const {
    std::vector<FakeKit::Transfer> list;
    for (std::uint32_t i = first; i < kit.count(); ++i) list.push_back(kit.transfer(i));
    return list;
  }

  kv::testing::SharedSandbox sandbox;
  FakeKit kit{KV_WDAPI_STANDIN};
};

TEST_F(KitPipesTest, FramesPassBothWaysWithTheDevicesMarkersAndTransferSizes) {
  std::vector<std::string> serials;
  for (const Device& d : kDevices) {
    kit.echo(kit.plug(d.product_id, std::string("Kelvane,USB-TH-ARM,") + d.serial + ",REV C",
                      d.interface_number, 0x4B56, {10, 0, 0, 9}, d.release));
    serials.push_back(d.serial);
  }
  ASSERT_TRUE(kv::prog::start_usb_driver_for_serials(serials)) << "devices of both marker sets identify";
  const kv::usb::wdusbDeviceObjectArray attached = kv::prog::attached_kit_devices();

  for (const Device& d : kDevices) {
    const kv::usb::wdusbDeviceObject* device = find_serial(attached, d.serial);
    ASSERT_NE(device, nullptr) << d.serial;
    // A frame has four bytes of head: 252 is the most that fits into 256 and 253 the first to need
    // the long form, whose limit is 1280 less 4, or 1276.
    for (std::uint32_t n : {1u, 252u, 253u, 1276u}) {
      SCOPED_TRACE(std::string(d.serial) + " n=" + std::to_string(n));
      const bool is_long = n > 252;
      // The first byte depends on the size, so 252 and 253 bytes start with 0xFC and 0xFD and an
      // echo left from the frame before would be noticed.
      const std::vector<std::uint8_t> payload = counting_bytes(n, static_cast<std::uint8_t>(n));
      const std::uint32_t first = kit.count();
      ASSERT_TRUE(usb_pipe_write(device, payload.data(), n));
      const std::vector<FakeKit::Transfer> writes = transfers_since(first);
      // A long frame of 1280 bytes goes as five transfers of 256 unless the device takes it whole.
      const std::size_t pieces = is_long && !d.whole_frames ? 5 : 1;
      ASSERT_EQ(writes.size(), pieces);
      for (const FakeKit::Transfer& t : writes) {
        EXPECT_EQ(t.pipe, 2u);
        // Transfers keep their full size whatever the payload: even 1 byte goes out as 256.
        EXPECT_EQ(t.size, is_long && d.whole_frames ? 1280u : 256u);
      }
      // Each of the own markers is one above the common one: AA 55 becomes AB 56, and BB 66
      // becomes BC 67.
      const std::uint8_t marker0 = is_long ? (d.own_markers ? 0xBC : 0xBB) : (d.own_markers ? 0xAB : 0xAA);
      const std::uint8_t marker1 = is_long ? (d.own_markers ? 0x67 : 0x66) : (d.own_markers ? 0x56 : 0x55);
      EXPECT_EQ(writes[0].head[0], marker0);
      EXPECT_EQ(writes[0].head[1], marker1);
      // The length is stored high byte first: 1276 is 0x04FC, sent as 04 and then FC.
      EXPECT_EQ(writes[0].head[2] << 8 | writes[0].head[3], static_cast<int>(n));

      std::vector<std::uint8_t> reply(1276);
      std::uint32_t got = 0;
      const std::uint32_t before_read = kit.count();
      ASSERT_TRUE(usb_pipe_read(device, reply, got, 100));
      EXPECT_EQ(got, n);
      EXPECT_TRUE(std::equal(payload.begin(), payload.end(), reply.begin()));
      std::vector<std::uint32_t> read_sizes;
      for (const FakeKit::Transfer& t : transfers_since(before_read)) read_sizes.push_back(t.size);
      // A read begins with 256 bytes for both kinds of device, as the head tells whether more
      // follows. The other 1024 bytes of a long reply come in one transfer or in four.
      const std::vector<std::uint32_t> expected_reads =
          !is_long         ? std::vector<std::uint32_t>{256}
          : d.whole_frames ? std::vector<std::uint32_t>{256, 1024}
                           : std::vector<std::uint32_t>{256, 256, 256, 256, 256};
      EXPECT_EQ(read_sizes, expected_reads);
    }
  }
  EXPECT_EQ(find_serial(attached, "PROG")->ip_address.str(), "10.0.0.9");
  // The serial lookup also accepts a dotted address. All rows were plugged with the same address
  // bytes, yet the lookup must land on PROG.
  EXPECT_EQ(
      kv::prog::find_device_by_serial("10.0.0.9", attached),
      kv::prog::find_device_by_handle(kv::prog::kit_handle_of(*find_serial(attached, "PROG")), attached));
}

// A device on a scripted handle, open, of the kind that reads long replies in four pieces.
class ScriptedPipeTest : public KitPipesTest {
 protected:
  // No device is started here; the record is filled by hand. Both handles are made-up numbers that
  // only have to differ from null.
  ScriptedPipeTest() {
    device.handle = reinterpret_cast<kv::usb::LibusbDeviceHandle*>(std::uintptr_t{0x1000});
    device.product_id = 0x10;
    device.kept_open = true;
    kv::transport::set_kit_device_handle(reinterpret_cast<void*>(std::uintptr_t{0xD00D}));
  }
  // Each piece is one transfer that moves `moved` bytes of it.
  void queue(const std::vector<std::uint8_t>& frame, std::size_t short_piece_at = 99,
             std::uint32_t moved = 0) {
    // Frames must be a multiple of 256 long, since each piece copies a full 256 bytes. The default
    // short piece, 99, lies beyond the five pieces of the longest frame, so no piece is cut.
    for (std::size_t offset = 0, i = 0; offset < frame.size(); offset += 256, ++i) {
      const std::vector<std::uint8_t> piece(frame.begin() + offset, frame.begin() + offset + 256);
      // Outcome and bytes are queued in pairs, in the order in which the reads will ask for them.
      kit.script(0, i == short_piece_at ? moved : 256);
      kit.queue_read(piece);
    }
  }
  static std::vector<std::uint8_t> reply_frame(std::uint8_t a, std::uint8_t b, std::uint32_t n,
                                               std::size_t size) {
    // The announced length n is independent of the real size, so a frame can claim more than it
    // carries. The payload counts on from 4 after the head.
    std::vector<std::uint8_t> frame = counting_bytes(size);
    frame[0] = a;
    frame[1] = b;
    frame[2] = static_cast<std::uint8_t>(n >> 8);
    frame[3] = static_cast<std::uint8_t>(n);
    return frame;
  }
  kv::usb::wdusbDeviceObject device;
  kv::testing::CapturingLogSink log;
};

TEST_F(ScriptedPipeTest, AReplyLengthBeyondWhatArrivedOrBeyondTheBufferFails) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> frame;
    std::size_t buffer_size;
    std::size_t short_piece_at;
    bool ok;
  };
  // A frame of 256 bytes carries at most 252 and one of 1280 at most 1276. The reply announcing
  // 1280 would fit its buffer, so it fails on the bytes received; the one with 17 bytes arrived in
  // full and fails on the buffer.
  const Case cases[] = {
      {"short reply, 252 bytes", reply_frame(0x99, 0x66, 252, 256), 1280, 99, true},
      {"short reply announcing 253", reply_frame(0x99, 0x66, 253, 256), 1280, 99, false},
      {"long reply, 1276 bytes", reply_frame(0x88, 0xA5, 1276, 1280), 1280, 99, true},
      {"long reply announcing 1280", reply_frame(0x88, 0xA5, 1280, 1280), 1280, 99, false},
      {"16 bytes into 16", reply_frame(0x99, 0x66, 16, 256), 16, 99, true},
      {"17 bytes into 16", reply_frame(0x99, 0x66, 17, 256), 16, 99, false},
      {"long reply whose rest comes short", reply_frame(0x88, 0xA5, 300, 1280), 1280, 2, false},
      {"no reply marker", reply_frame(0x12, 0x34, 4, 256), 1280, 99, false},
  };
  for (const Case& c : cases) {
    queue(c.frame, c.short_piece_at, 100);
    // Eight extra bytes lie behind the part handed to the read, and the first of them shows an
    // overrun.
    std::vector<std::uint8_t> buffer(c.buffer_size + 8, 0xEE);
    // 99 is neither a valid result here nor the 0 that a failed read must leave.
    std::uint32_t n = 99;
    EXPECT_EQ(usb_pipe_read(&device, std::span(buffer).first(c.buffer_size), n, 100), c.ok) << c.what;
    EXPECT_EQ(buffer[c.buffer_size], 0xEE) << c.what << ": nothing written past the buffer";
    if (c.ok) {
      EXPECT_EQ(n, static_cast<std::uint32_t>(c.frame[2] << 8 | c.frame[3])) << c.what;
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, c.frame.begin() + 4)) << c.what;
    } else {
      EXPECT_EQ(n, 0u) << c.what;
    }
  }
  EXPECT_TRUE(log.contains(
      "PROG:Read : reply length 1280 is beyond the bytes received or the buffer of 1280 bytes."));
}

TEST_F(ScriptedPipeTest, AFailedTransferEndsTheWriteOrReadAndIsLogged) {
  const std::vector<std::uint8_t> payload = counting_bytes(300);
  // 300 bytes make a long frame of five pieces. The first passes and the second times out, so two
  // transfers are all that may be seen.
  kit.script(0, 256);
  kit.script(kv::transport::kKitStatusTimeout, 0);
  const std::uint32_t first = kit.count();
  EXPECT_FALSE(usb_pipe_write(&device, payload.data(), 300));
  EXPECT_EQ(kit.count() - first, 2u) << "no piece after the one that timed out";
  EXPECT_TRUE(log.contains("PROG:Write : ReadWritePipesMenu: WDU_Transfer() failed: error $20000015"));
  EXPECT_TRUE(log.contains("PROG:Write : (\"Failure\")"));
  EXPECT_EQ(kv::prog::get_usb_status(), kv::transport::kKitStatusTimeout);

  // This time the very first transfer of the read fails, and the log line names the read instead
  // of the write.
  kit.script(kv::transport::kKitStatusTimeout, 0);
  std::vector<std::uint8_t> buffer(1276);
  std::uint32_t n = 0;
  EXPECT_FALSE(usb_pipe_read(&device, buffer, n, 100));
  EXPECT_TRUE(log.contains("PROG:Read : ReadWritePipesMenu: WDU_Transfer() failed: error $20000015"));
}

TEST_F(ScriptedPipeTest, WritesThatCannotGoAsOneFrameAreRefusedWhole) {
  const std::vector<std::uint8_t> payload = counting_bytes(1277);
  kv::usb::wdusbDeviceObject closed = device;
  closed.kept_open = false;
  const std::uint32_t first = kit.count();
  // 1277 is one more than a long frame carries.
  EXPECT_FALSE(usb_pipe_write(&device, payload.data(), 1277)) << "longer than a frame: not cut";
  EXPECT_FALSE(usb_pipe_write(&device, payload.data(), 0));
  EXPECT_FALSE(usb_pipe_write(&closed, payload.data(), 4)) << "nothing moved is no success";
  EXPECT_FALSE(usb_pipe_write(nullptr, payload.data(), 4));
  // None of the four refusals may have started a transfer, so no part of a frame reached the
  // device.
  EXPECT_EQ(kit.count(), first);
  EXPECT_TRUE(log.contains("PROG:Write : usb packet of 1277 bytes is longer than 1276, not sent."));
  EXPECT_TRUE(log.contains(std::string("PROG:") + kv::prog::kNilDeviceText));
  // Done last, because without the driver handle every later write would be refused for that
  // reason alone.
  kv::transport::set_kit_device_handle(nullptr);
  EXPECT_FALSE(usb_pipe_write(&device, payload.data(), 4)) << "no driver";
  EXPECT_EQ(kit.count(), first);
}

// With no time to wait the retry asks once more; then the smaller size goes through.
TEST_F(ScriptedPipeTest, BlockReadsAskAgainInSmallerPiecesWhenTheKitRefusesTheSize) {
  std::vector<std::uint8_t> buffer(8192);
  // Two refusals are scripted, one for the first request and one for its retry at the same size.
  // The transfers after them are unscripted and succeed, so 8192 bytes arrive as two halves of
  // 4096.
  kit.script(kv::prog::kKitTransferTooLarge, 0);
  kit.script(kv::prog::kKitTransferTooLarge, 0);
  const std::uint32_t first = kit.count();
  EXPECT_TRUE(kv::prog::usb_read_block(&device, buffer.data(), 8192, 0));
  std::vector<std::uint32_t> sizes;
  for (const FakeKit::Transfer& t : transfers_since(first)) sizes.push_back(t.size);
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{8192, 8192, 4096, 4096}));

  // The transfer itself succeeds but moves 100 of 101 bytes, and a block read counts only when
  // complete.
  kit.script(0, 100);
  EXPECT_FALSE(kv::prog::usb_read_block(&device, buffer.data(), 101, 0)) << "fewer bytes than asked";
  EXPECT_FALSE(kv::prog::usb_read_block(&device, buffer.data(), -1, 0));
  EXPECT_FALSE(kv::prog::usb_read_block(nullptr, buffer.data(), 16, 0));
}

}  // namespace
}  // namespace kvtest
