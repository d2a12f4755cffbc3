// The driver-kit binding against our stand-in library: binding, the search
// order, the retry rule under the fake clock, frames and block reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kv/host_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/wdusb_kit.h"
#include "standin_control.h"

namespace kvtest {
namespace {

struct FakeKit : StandinControl {
  explicit FakeKit(const std::string& path = KV_WDAPI_STANDIN) : StandinControl(path) {
    entry<void()>("kvfake_wdapi_reset")();
  }
  void script(std::uint32_t status, std::uint32_t moved) const {
    entry<void(std::uint32_t, std::uint32_t)>("kvfake_wdapi_script")(status, moved);
  }
  void queue_read(const std::vector<std::uint8_t>& bytes) const {
    entry<void(const std::uint8_t*, std::uint32_t)>("kvfake_wdapi_queue_read")(
        bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  void set_hook(void (*hook)(void*), void* context) const {
    entry<void(void (*)(void*), void*)>("kvfake_wdapi_set_hook")(hook, context);
  }
  std::uint32_t count() const { return entry<std::uint32_t()>("kvfake_wdapi_transfer_count")(); }
  struct Transfer {
    std::uint32_t pipe, read, size;
    std::vector<std::uint8_t> head;
  };
  Transfer transfer(std::uint32_t n) const {
    Transfer t{0, 0, 0, std::vector<std::uint8_t>(8)};
    t.size =
        entry<std::uint32_t(std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint8_t*, std::uint32_t)>(
            "kvfake_wdapi_transfer")(n, &t.pipe, &t.read, t.head.data(), 8);
    return t;
  }
  int uninits() const { return entry<int()>("kvfake_wdapi_uninit_calls")(); }
};

class KitTest : public ::testing::Test {
 protected:
  KitTest() { sandbox.host.install(); }
  kv::testing::SharedSandbox sandbox;
  void* device = reinterpret_cast<void*>(std::uintptr_t{0x1000});
};

std::vector<std::uint8_t> frame(std::uint8_t a, std::uint8_t b, std::vector<std::uint8_t> payload,
                                std::size_t size) {
  std::vector<std::uint8_t> f(size);
  f[0] = a;
  f[1] = b;
  f[2] = static_cast<std::uint8_t>(payload.size() >> 8);
  f[3] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), f.begin() + 4);
  return f;
}

TEST_F(KitTest, BindingNeedsTheThirtyRequiredEntries) {
  EXPECT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  EXPECT_EQ(kv::transport::kit_bound_entry_count(), kv::transport::kKitEntryCount);
  EXPECT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_WITHOUT_STREAMS_STANDIN))
      << "stream entries are optional";
  EXPECT_EQ(kv::transport::kit_bound_entry_count(), kv::transport::kKitRequiredEntryCount);
  EXPECT_FALSE(kv::transport::load_windriver_usb_library(KV_WDAPI_WITHOUT_REQUIRED_STANDIN));
  EXPECT_EQ(kv::transport::kit_bound_entry_count(), kv::transport::kKitEntryCount - 1);
  EXPECT_EQ(kv::transport::kit_library_name(), KV_WDAPI_WITHOUT_REQUIRED_STANDIN);
  EXPECT_FALSE(kv::transport::kit_loaded());
  std::uint32_t moved = 0;
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(kv::transport::wdu_transfer_bulk(device, 2, 0, 0, buffer, 4, moved, 10),
            kv::transport::kKitNotLoadedStatus)
      << "an incomplete kit is not used";
}

TEST_F(KitTest, PathStartFindsTheOlderVersionInTheSupportFolder) {
  kv::testing::TempDir support;
  std::filesystem::copy_file(KV_WDAPI920_STANDIN, support.file("libwdapi920.so"));
  ASSERT_TRUE(kv::set_support_folder_override(support.path()));
  ASSERT_TRUE(kv::transport::start_windriver_usb_path());
  EXPECT_EQ(kv::transport::kit_library_name(), support.file("libwdapi920.so"));
  kv::transport::end_windriver_usb_path();
  EXPECT_FALSE(kv::transport::kit_loaded());
}

TEST_F(KitTest, WithoutTheKitTransfersFailInsteadOfSucceeding) {
  std::uint32_t moved = 77;
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(kv::transport::wdu_transfer_bulk(device, 2, 0, 0, buffer, 16, moved, 100),
            kv::transport::kKitNotLoadedStatus);
  EXPECT_EQ(moved, 0u);
  const std::int64_t before = sandbox.clock.now();
  EXPECT_NE(kv::transport::wdusb_transfer_retry(device, 2, 0, 0, buffer, 16, moved, 5000),
            kv::transport::kKitStatusSuccess);
  EXPECT_LT(sandbox.clock.now() - before, 1000) << "no retries against a missing kit";
  EXPECT_FALSE(kv::transport::wdusb_send_packet(device, buffer, 4));
  std::size_t length = 9;
  EXPECT_FALSE(kv::transport::wdusb_receive_packet(device, buffer, length, 100));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(kv::transport::wdu_set_interface(device, 0, 0), 0u);
  EXPECT_EQ(kv::transport::wdu_stat2str(0), nullptr);
  kv::transport::set_kit_device_handle(device);
  kv::transport::wdusb_close_device();
  EXPECT_EQ(kv::transport::kit_device_handle(), nullptr);
}

struct CallTimes {
  kv::testing::FakeClock* clock;
  std::vector<std::int64_t> at;
};

TEST_F(KitTest, RetryBacksOffBy10MicrosecondsUntilSuccessOrTimeOut) {
  FakeKit kit;
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  sandbox.clock.set_resolution(1);
  CallTimes times{&sandbox.clock, {}};
  kit.set_hook(
      [](void* c) {
        auto* t = static_cast<CallTimes*>(c);
        t->at.push_back(t->clock->now());
      },
      &times);
  for (int i = 0; i < 3; ++i) kit.script(5, 0);
  kit.script(0, 16);
  std::uint8_t buffer[16] = {};
  std::uint32_t moved = 0;
  EXPECT_EQ(kv::transport::wdusb_transfer_retry(device, 2, 0, 0, buffer, 16, moved, 1000),
            kv::transport::kKitStatusSuccess);
  ASSERT_EQ(times.at.size(), 4u);
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < times.at.size(); ++i) gaps.push_back(times.at[i] - times.at[i - 1]);
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_GE(gaps[0], 100);
  EXPECT_GE(gaps[1], 110);
  EXPECT_GE(gaps[2], 120);
  EXPECT_LT(gaps[2], 130);
  EXPECT_EQ(kv::transport::kit_last_status(), 0u);

  times.at.clear();
  kit.script(5, 0);
  kit.script(kv::transport::kKitStatusTimeout, 0);
  EXPECT_EQ(kv::transport::wdusb_transfer_retry(device, 2, 0, 0, buffer, 16, moved, 1000),
            kv::transport::kKitStatusTimeout);
  EXPECT_EQ(times.at.size(), 2u) << "a time-out ends the retries at once";

  times.at.clear();
  for (int i = 0; i < 200; ++i) kit.script(5, 0);
  EXPECT_EQ(kv::transport::wdusb_transfer_retry(device, 2, 0, 0, buffer, 16, moved, 2), 5u);
  EXPECT_GT(times.at.back() - times.at.front(), 2000) << "gave up once the time-out had passed";
  EXPECT_LT(times.at.size(), 20u);
  EXPECT_EQ(kv::transport::kit_last_status(), 5u);
  kit.set_hook(nullptr, nullptr);
}

TEST_F(KitTest, RequestsGoAsOneTransferOfTheirFrameSize) {
  FakeKit kit;
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  const std::vector<std::uint8_t> small(10, 0x5A), large(300, 0xA5), too_large(1300, 1);
  ASSERT_TRUE(kv::transport::wdusb_send_packet(device, small.data(), small.size()));
  ASSERT_TRUE(kv::transport::wdusb_send_packet(device, large.data(), large.size()));
  ASSERT_TRUE(kv::transport::wdusb_send_packet(device, too_large.data(), too_large.size()));
  ASSERT_EQ(kit.count(), 3u);
  const auto a = kit.transfer(0), b = kit.transfer(1), c = kit.transfer(2);
  EXPECT_EQ(a.pipe, kv::transport::kKitRequestPipe);
  EXPECT_EQ(a.size, 256u);
  EXPECT_EQ(std::vector<std::uint8_t>(a.head.begin(), a.head.begin() + 5),
            (std::vector<std::uint8_t>{0xAA, 0x55, 0, 10, 0x5A}));
  EXPECT_EQ(b.size, 1280u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.head.begin(), b.head.begin() + 5),
            (std::vector<std::uint8_t>{0xBB, 0x66, 1, 44, 0xA5}));
  EXPECT_EQ(c.size, 1280u);
  EXPECT_EQ(c.head[2] * 256 + c.head[3], 1276) << "a long request is cut to the frame's room";
}

TEST_F(KitTest, RepliesShortAndLong) {
  FakeKit kit;
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  std::vector<std::uint8_t> out(1300);
  std::size_t length = 0;

  kit.queue_read(frame(0x99, 0x66, {1, 2, 3}, 256));
  ASSERT_TRUE(kv::transport::wdusb_receive_packet(device, out.data(), length, 100));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(out[2], 3);

  const std::vector<std::uint8_t> payload(700, 0x42);
  const std::vector<std::uint8_t> long_frame = frame(0x88, 0xA5, payload, 1280);
  for (int part = 0; part < 5; ++part)
    kit.queue_read(
        std::vector<std::uint8_t>(long_frame.begin() + part * 256, long_frame.begin() + (part + 1) * 256));
  ASSERT_TRUE(kv::transport::wdusb_receive_packet(device, out.data(), length, 100));
  EXPECT_EQ(length, 700u);
  EXPECT_EQ(out[699], 0x42);

  std::vector<std::uint8_t> oversized = frame(0x99, 0x66, {1}, 256);
  oversized[2] = 0x01;  // announces 257 bytes in a short frame
  struct Bad {
    std::vector<std::uint8_t> reply;
    std::uint32_t moved;
    const char* why;
  };
  const std::vector<Bad> bad = {{frame(0x12, 0x34, {1}, 256), 256, "unknown header"},
                                {frame(0x99, 0x66, {1}, 256), 100, "short transfer"},
                                {oversized, 256, "length beyond the frame"}};
  for (const Bad& b : bad) {
    kit.queue_read(b.reply);
    kit.script(0, b.moved);
    EXPECT_FALSE(kv::transport::wdusb_receive_packet(device, out.data(), length, 100)) << b.why;
    EXPECT_EQ(length, 0u) << b.why;
  }
}

TEST_F(KitTest, BlockReadsInChunksAndStopsAtTheFirstFailure) {
  FakeKit kit;
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  std::vector<std::uint8_t> out(10000);
  std::uint32_t got = 0;
  EXPECT_EQ(kv::transport::wdusb_read_bulk(device, out.data(), 10000, got, 100, 4096), 0u);
  EXPECT_EQ(got, 10000u);
  ASSERT_EQ(kit.count(), 3u);
  EXPECT_EQ(kit.transfer(2).size, 10000u - 8192u);
  kit.script(0, 4096);
  kit.script(kv::transport::kKitStatusTimeout, 10);
  EXPECT_EQ(kv::transport::wdusb_read_bulk(device, out.data(), 10000, got, 100, 4096),
            kv::transport::kKitStatusTimeout);
  EXPECT_EQ(got, 4106u);
  EXPECT_EQ(kv::transport::wdusb_read_bulk(nullptr, out.data(), 10, got, 100, 4), 0u);
  EXPECT_EQ(got, 0u);

  kv::transport::set_kit_device_handle(device);
  kv::transport::wdusb_close_device();
  EXPECT_EQ(kit.uninits(), 1);
  EXPECT_EQ(kv::transport::kit_device_handle(), nullptr);
}

}  // namespace
}  // namespace kvtest
