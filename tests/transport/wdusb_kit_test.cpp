// The driver-kit binding against our stand-in library: binding, the search
// order, the retry rule under the fake clock, frames and block reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/host_settings.h"
#include "kv/packed.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/wdusb_kit.h"
#include "standin_control.h"

namespace kvtest {
namespace {

// Runs the kit binding without the USB list or the port table. The device handle is an invented
// number: it is passed through as a token and must not be dereferenced, so tests that need a
// described device use handles from plug.
class KitTest : public ::testing::Test {
 protected:
  KitTest() { sandbox.host.install(); }
  kv::testing::SharedSandbox sandbox;
  void* device = reinterpret_cast<void*>(std::uintptr_t{0x1000});
};

// Builds a reply as the device would send it: two marker bytes, the payload length with the high
// byte first, the payload from byte 4, then zeros up to size. A payload of 700 gives the length
// bytes 0x02 and 0xBC. The size must leave room for the payload and its four header bytes.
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

// Three libraries are loaded one after another, each replacing the last: a full one, one without
// the optional entries and one that lacks a required entry.
TEST_F(KitTest, BindingNeedsTheThirtyRequiredEntries) {
  EXPECT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  EXPECT_EQ(kv::transport::kit_bound_entry_count(), kv::transport::kKitEntryCount);
  EXPECT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_WITHOUT_STREAMS_STANDIN))
      << "stream entries are optional";
  EXPECT_EQ(kv::transport::kit_bound_entry_count(), kv::transport::kKitRequiredEntryCount);
  // The other entries are still bound, so the count is only one below the full number, and the
  // library name stays available. Even so the kit does not count as loaded: usability depends on
  // the required entries, not on how many were found.
  EXPECT_FALSE(kv::transport::load_windriver_usb_library(KV_WDAPI_WITHOUT_REQUIRED_STANDIN));
  EXPECT_EQ(kv::transport::kit_bound_entry_count(), kv::transport::kKitEntryCount - 1);
  EXPECT_EQ(kv::transport::kit_library_name(), KV_WDAPI_WITHOUT_REQUIRED_STANDIN);
  EXPECT_FALSE(kv::transport::kit_loaded());
  std::uint32_t moved = 0;
  std::uint8_t buffer[4] = {};
  // The transfer is refused before the kit is reached, with the same status as when no library is
  // present.
  EXPECT_EQ(kv::transport::wdu_transfer_bulk(device, 2, 0, 0, buffer, 4, moved, 10),
            kv::transport::kKitNotLoadedStatus)
      << "an incomplete kit is not used";
}

TEST_F(KitTest, PathStartFindsTheOlderVersionInTheSupportFolder) {
  kv::testing::TempDir support;
  // Only the older file name exists in the support folder, so the search has to get that far to
  // succeed; the full path is then reported as the library name.
  std::filesystem::copy_file(KV_WDAPI920_STANDIN, support.file("libwdapi920.so"));
  ASSERT_TRUE(kv::set_support_folder_override(support.path()));
  ASSERT_TRUE(kv::transport::start_windriver_usb_path());
  EXPECT_EQ(kv::transport::kit_library_name(), support.file("libwdapi920.so"));
  kv::transport::end_windriver_usb_path();
  EXPECT_FALSE(kv::transport::kit_loaded());
}

TEST_F(KitTest, WithoutTheKitTransfersFailInsteadOfSucceeding) {
  // Starts at a value other than 0, so the check below proves that the failed call cleared it;
  // length is preset to 9 further down for the same reason.
  std::uint32_t moved = 77;
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(kv::transport::wdu_transfer_bulk(device, 2, 0, 0, buffer, 16, moved, 100),
            kv::transport::kKitNotLoadedStatus);
  EXPECT_EQ(moved, 0u);
  // The time-out allows 5000 milliseconds, but a missing kit cannot recover, so the retry loop has
  // to give up with less than one millisecond on the clock.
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
  // Closing forgets the handle even though there is no kit to tell about it.
  kv::transport::set_kit_device_handle(device);
  kv::transport::wdusb_close_device();
  EXPECT_EQ(kv::transport::kit_device_handle(), nullptr);
}

// The context for the transfer hook, which as a bare function pointer cannot capture the clock or
// the list itself.
struct CallTimes {
  kv::testing::FakeClock* clock;
  std::vector<std::int64_t> at;
};

TEST_F(KitTest, RetryBacksOffBy10MicrosecondsUntilSuccessOrTimeOut) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  // The gaps differ by only 10 microseconds, so the clock has to count finely enough to tell them
  // apart.
  sandbox.clock.set_resolution(1);
  CallTimes times{&sandbox.clock, {}};
  kit.set_hook(
      [](void* c) {
        auto* t = static_cast<CallTimes*>(c);
        t->at.push_back(t->clock->now());
      },
      &times);
  // Three failures and a success make four attempts with three pauses between them: 100, 110 and
  // 120 microseconds, each 10 longer than the one before.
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
  // The lower bounds prove the growing pause; the upper bound on the last one proves that nothing
  // further is added to it.
  EXPECT_GE(gaps[0], 100);
  EXPECT_GE(gaps[1], 110);
  EXPECT_GE(gaps[2], 120);
  EXPECT_LT(gaps[2], 130);
  EXPECT_EQ(kv::transport::kit_last_status(), 0u);

  times.at.clear();
  // Only one ordinary failure comes before the time-out status, which unlike status 5 is not tried
  // again, so there are two attempts.
  kit.script(5, 0);
  kit.script(kv::transport::kKitStatusTimeout, 0);
  EXPECT_EQ(kv::transport::wdusb_transfer_retry(device, 2, 0, 0, buffer, 16, moved, 1000),
            kv::transport::kKitStatusTimeout);
  EXPECT_EQ(times.at.size(), 2u) << "a time-out ends the retries at once";

  times.at.clear();
  // More failures than can be used up, so only the clock can end the loop. Pauses of 100, 110, 120
  // and so on pass the allowed 2000 microseconds after thirteen, which sum to 2080, well under the
  // limit of twenty attempts. The result is the kit's own status 5, not a time-out status.
  for (int i = 0; i < 200; ++i) kit.script(5, 0);
  EXPECT_EQ(kv::transport::wdusb_transfer_retry(device, 2, 0, 0, buffer, 16, moved, 2), 5u);
  EXPECT_GT(times.at.back() - times.at.front(), 2000) << "gave up once the time-out had passed";
  EXPECT_LT(times.at.size(), 20u);
  EXPECT_EQ(kv::transport::kit_last_status(), 5u);
  // times is destroyed before kit, so the hook must not keep pointing at it.
  kit.set_hook(nullptr, nullptr);
}

TEST_F(KitTest, RequestsGoAsOneTransferOfTheirFrameSize) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  // The longest payload is 1276 because the large frame has 1280 bytes and four of them are the
  // header; 1277 no longer fits and is refused whole.
  const std::vector<std::uint8_t> small(10, 0x5A), large(300, 0xA5), longest(1276, 1), too_large(1277, 1);
  ASSERT_TRUE(kv::transport::wdusb_send_packet(device, small.data(), small.size()));
  ASSERT_TRUE(kv::transport::wdusb_send_packet(device, large.data(), large.size()));
  ASSERT_TRUE(kv::transport::wdusb_send_packet(device, longest.data(), longest.size()));
  EXPECT_FALSE(kv::transport::wdusb_send_packet(device, too_large.data(), too_large.size()))
      << "cut to the frame it would reach the device short";
  // The refusal is recorded as the last status although no transfer took place, so a caller who
  // looks there finds a failure.
  EXPECT_EQ(kv::transport::kit_last_status(), kv::transport::kKitStatusTimeout);
  EXPECT_FALSE(kv::transport::wdusb_send_packet(nullptr, small.data(), small.size()));
  std::vector<std::uint8_t> out(16);
  std::size_t length = 7;
  // Without a device the length is still written, as 0, so an old value cannot pass for a reply.
  EXPECT_FALSE(kv::transport::wdusb_receive_packet(nullptr, out.data(), length, 10));
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(kit.count(), 3u) << "nothing refused reaches the kit";
  // Frames come in two sizes with different markers: 10 bytes go as 256 with 0xAA 0x55, and 300
  // bytes as 1280 with 0xBB 0x66. The length follows with the high byte first, so 300 is 1 * 256 +
  // 44.
  const auto a = kit.transfer(0), b = kit.transfer(1), c = kit.transfer(2);
  EXPECT_EQ(a.pipe, kv::transport::kKitRequestPipe);
  EXPECT_EQ(a.size, 256u);
  EXPECT_EQ(std::vector<std::uint8_t>(a.head.begin(), a.head.begin() + 5),
            (std::vector<std::uint8_t>{0xAA, 0x55, 0, 10, 0x5A}));
  EXPECT_EQ(b.size, 1280u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.head.begin(), b.head.begin() + 5),
            (std::vector<std::uint8_t>{0xBB, 0x66, 1, 44, 0xA5}));
  EXPECT_EQ(c.size, 1280u);
  EXPECT_EQ(c.head[2] * 256 + c.head[3], 1276);
}

TEST_F(KitTest, RepliesShortAndLong) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  std::vector<std::uint8_t> out(1300);
  std::size_t length = 0;

  // A short reply fits in one frame of 256 bytes. The payload is handed over without its header,
  // so its third byte lands at index 2.
  kit.queue_read(frame(0x99, 0x66, {1, 2, 3}, 256));
  ASSERT_TRUE(kv::transport::wdusb_receive_packet(device, out.data(), length, 100));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(out[2], 3);

  const std::vector<std::uint8_t> payload(700, 0x42);
  const std::vector<std::uint8_t> long_frame = frame(0x88, 0xA5, payload, 1280);
  // The long reply arrives as five pieces of 256 bytes and has to be joined. Its last payload byte
  // is at 699 + 4 = 703 in the frame, inside the third piece, so reading only the first piece
  // would not do.
  for (int part = 0; part < 5; ++part)
    kit.queue_read(
        std::vector<std::uint8_t>(long_frame.begin() + part * 256, long_frame.begin() + (part + 1) * 256));
  ASSERT_TRUE(kv::transport::wdusb_receive_packet(device, out.data(), length, 100));
  EXPECT_EQ(length, 700u);
  EXPECT_EQ(out[699], 0x42);

  std::vector<std::uint8_t> oversized = frame(0x99, 0x66, {1}, 256);
  // The length bytes become 1 and 1, which is 257, more than the 252 bytes a short frame can
  // carry.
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
    // The status is success each time, so a refusal can come only from checking the reply itself:
    // its marker, the number of bytes moved or the announced length.
    kit.queue_read(b.reply);
    kit.script(0, b.moved);
    EXPECT_FALSE(kv::transport::wdusb_receive_packet(device, out.data(), length, 100)) << b.why;
    EXPECT_EQ(length, 0u) << b.why;
  }
}

TEST_F(KitTest, BlockReadsInChunksAndStopsAtTheFirstFailure) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  std::vector<std::uint8_t> out(10000);
  std::uint32_t got = 0;
  // 10000 bytes in chunks of 4096 take three transfers: 4096, 4096 and a last one cut to the
  // remaining 1808. Transfers without a script succeed in full.
  EXPECT_EQ(kv::transport::wdusb_read_bulk(device, out.data(), 10000, got, 100, 4096), 0u);
  EXPECT_EQ(got, 10000u);
  ASSERT_EQ(kit.count(), 3u);
  EXPECT_EQ(kit.transfer(2).size, 10000u - 8192u);
  // The first chunk is complete and the second breaks off after 10 bytes. Those 10 count as well,
  // 4096 + 10 = 4106, and the third chunk is never asked for.
  kit.script(0, 4096);
  kit.script(kv::transport::kKitStatusTimeout, 10);
  EXPECT_EQ(kv::transport::wdusb_read_bulk(device, out.data(), 10000, got, 100, 4096),
            kv::transport::kKitStatusTimeout);
  EXPECT_EQ(got, 4106u);
  EXPECT_EQ(kv::transport::wdusb_read_bulk(nullptr, out.data(), 10, got, 100, 4),
            kv::transport::kKitStatusTimeout)
      << "no device is a failure";
  EXPECT_EQ(got, 0u);

  // With the kit loaded, closing also releases its registration, once, before the handle is
  // forgotten.
  kv::transport::set_kit_device_handle(device);
  kv::transport::wdusb_close_device();
  EXPECT_EQ(kit.uninits(), 1);
  EXPECT_EQ(kv::transport::kit_device_handle(), nullptr);
}

// The list is counted from 1, so entry 0 is not read.
std::vector<std::string> serials_of(const kv::usb::wdusbDeviceObjectArray& list) {
  std::vector<std::string> serials;
  for (std::int32_t i = 1; i <= list.count; ++i) serials.push_back(list.entries[i].serial.str());
  return serials;
}

// Each arriving device is asked who it is on its own pipes, as the libusb
// walk asks it; the wanted ones are opened and the last is the one in use.
TEST_F(KitTest, ArrivingDevicesAreIdentifiedAndTheWantedOnesOpened) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  // Four devices, each for one rule: the probe is not asked for, the programmer has an address,
  // the foreign one names another maker, and the last has a different vendor id behind a matching
  // text.
  void* probe = kit.plug(0x10, "Kelvane,USB-TH-ARM,K1,REV C", 1);
  void* programmer = kit.plug(0x01, "Kelvane,12,HB1,REV C", 0, 0x4B56, {10, 0, 0, 7});
  void* foreign = kit.plug(0x85, "Acme,USB-TH-ARM,XY1,REV C", 5);
  void* other_vendor = kit.plug(0x10, "Kelvane,USB-TH-ARM,V1,REV C", 0, 0x1234);

  // The foreign device goes by its maker's name in capitals, ACME, not by its serial XY1, and the
  // wanted names are matched without regard to case.
  EXPECT_TRUE(kv::transport::open_kit_devices({"HB1", "acme"}));
  EXPECT_EQ(kit.registrations(), 1);
  // Found holds each identified device in order of arrival, wanted or not; opened holds the wanted
  // ones only.
  EXPECT_EQ(serials_of(kv::transport::kit_found_devices()), (std::vector<std::string>{"K1", "HB1", "ACME"}));
  const kv::usb::wdusbDeviceObjectArray& opened = kv::transport::kit_opened_devices();
  ASSERT_EQ(serials_of(opened), (std::vector<std::string>{"HB1", "ACME"}));
  // Counted from 1 like the list itself, so 2 is ACME.
  EXPECT_EQ(opened.current, 2);
  EXPECT_EQ(kv::transport::kit_device_handle(), foreign) << "the last device opened is in use";
  EXPECT_EQ(kv::transport::kit_opened_handle(1), programmer);
  const kv::usb::wdusbDeviceObject& hb1 = opened.entries[1];
  EXPECT_EQ(hb1.driver, kv::usb::last_driver_used_type::LDU_windriver);
  EXPECT_EQ(hb1.description.str(), "Kelvane,12,HB1,REV C");
  EXPECT_EQ(hb1.name.str(), "HB1");
  EXPECT_EQ(hb1.ip_address.str(), "10.0.0.7");
  EXPECT_TRUE(hb1.kept_open);
  EXPECT_EQ(hb1.handle, nullptr) << "a kit handle is no libusb handle";
  EXPECT_EQ(opened.entries[2].ip_address.str(), "") << "only programmers report an address";

  struct Expected {
    void* device;
    int taken;
    std::uint32_t interface_number;
  };
  // The probe was set up and asked but not taken, because nobody wanted it. The foreign device was
  // plugged with interface 5, yet its product id 0x85 makes it use 2; the other two keep the
  // interface they came with.
  for (const Expected& e : {Expected{probe, 0, 1}, Expected{programmer, 1, 0}, Expected{foreign, 1, 2}}) {
    const FakeKit::Setup setup = kit.setup(e.device);
    EXPECT_EQ(setup.taken, e.taken);
    EXPECT_EQ(setup.interface_number, e.interface_number) << "product ids 0x80..0x8F use interface 2";
    EXPECT_EQ(setup.alternate, 0u);
    EXPECT_EQ(setup.reset_pipes, 3u) << "pipes 2 and 0x81";
  }
  EXPECT_EQ(kit.setup(other_vendor).reset_pipes, 0u) << "another vendor's device is not reported";

  // Removing the device in use shortens the opened list but does not move on to the remaining
  // programmer: the current handle becomes null, and a new one has to be chosen explicitly.
  kit.remove(foreign);
  EXPECT_EQ(serials_of(kv::transport::kit_opened_devices()), (std::vector<std::string>{"HB1"}));
  EXPECT_EQ(kv::transport::kit_device_handle(), nullptr);
  EXPECT_EQ(kv::transport::kit_opened_handle(1), programmer);

  // Ending the path clears the list as well as the library, so no handle outlives the kit that
  // issued it.
  kv::transport::end_windriver_usb_path();
  EXPECT_EQ(kv::transport::kit_opened_devices().count, 0);
  EXPECT_GE(kit.uninits(), 1) << "the registration is released";
}

TEST_F(KitTest, WaitsForTheWantedDevicesOrAQuarterSecond) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  kit.plug(0x10, "Kelvane,USB-TH-ARM,K1,REV C");
  struct Case {
    std::vector<std::string> serials;
    bool all_opened;
    std::int64_t waited_us;
  };
  // The wait goes in steps of 25 milliseconds. A device that is there is noticed after the first;
  // a missing one costs twenty more, 525 milliseconds in all, and gives false. An empty list has
  // nothing to stop at, so it waits the full quarter second and counts as complete.
  const Case cases[] = {
      {{"K1"}, true, 25'000},
      {{"K1", "MISSING"}, false, 25'000 + 20 * 25'000},
      {{}, true, 250'000},
  };
  for (const Case& c : cases) {
    const std::int64_t before = sandbox.clock.now();
    EXPECT_EQ(kv::transport::open_kit_devices(c.serials), c.all_opened) << c.serials.size();
    EXPECT_EQ(sandbox.clock.now() - before, c.waited_us) << c.serials.size();
  }
}

TEST_F(KitTest, AKitThatDoesNotRegisterIsNoticed) {
  FakeKit kit{KV_WDAPI_STANDIN};
  ASSERT_TRUE(kv::transport::load_windriver_usb_library(KV_WDAPI_STANDIN));
  kit.plug(0x10, "Kelvane,USB-TH-ARM,K1,REV C");
  // The library loads and binds normally; only the registration fails, so the device plugged above
  // is never reported.
  kit.set_init_status(kv::transport::kKitStatusTimeout);
  kv::testing::CapturingLogSink log;
  EXPECT_FALSE(kv::transport::open_kit_devices({"K1"}));
  EXPECT_EQ(kv::transport::kit_found_devices().count, 0);
  // A reference to the host's growing output, so shown also sees the lines written by the second
  // attempt further down.
  const auto& output = sandbox.host.output();
  const auto shown = [&output](const std::string& text) {
    return std::any_of(output.begin(), output.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  // The status stands in brackets: 20000015 for the time-out set above, FFFFFFFF once no library
  // is loaded.
  EXPECT_TRUE(shown("Notice - Halberd USB driver did not initialize. (20000015)"));
  EXPECT_TRUE(shown(std::string("       - Library=") + KV_WDAPI_STANDIN));
  EXPECT_TRUE(log.contains("DUV:Timeout expired for connection with the device."));
  EXPECT_TRUE(log.contains("DUV:Check that the device is connected and try again."));

  // The empty list would succeed with a working kit, so the failure here comes from the missing
  // library alone.
  kv::transport::unload_windriver_usb_library();
  EXPECT_FALSE(kv::transport::open_kit_devices({}));
  EXPECT_TRUE(shown("Notice - Halberd USB driver did not initialize. (FFFFFFFF)")) << "without the kit";
}

// The host answers a request with a header of its own, the inverted sequence
// number and a body.
void answer_java_link(kv::testing::FakeHost& host, std::vector<std::uint8_t> body,
                      std::vector<std::uint8_t>& request_seen) {
  host.set_javalink_connected(true);
  // The body is copied into the responder, which is called after this function has returned. The
  // request goes into the caller's vector by reference, so that vector has to live as long as the
  // responder is in use.
  host.set_javalink_responder([body, &request_seen](std::uint8_t* reply, const std::uint8_t* request) {
    // The length at byte 3 covers the whole message with its 23 header bytes, in requests and
    // replies alike; a body of 10 bytes is announced as 33.
    const std::uint32_t length = kv::read_be32(request + 3);
    request_seen.assign(request, request + length);
    const std::uint32_t reply_length = 23 + static_cast<std::uint32_t>(body.size());
    reply[0] = 0xBB;
    reply[1] = 0x66;
    reply[2] = 0x01;
    kv::write_be32(reply + 3, reply_length);
    // The sequence number sits at byte 7, and the reply carries it with each bit flipped, which
    // ties the answer to this request.
    kv::write_be32(reply + 7, ~kv::read_be32(request + 7));
    std::copy(body.begin(), body.end(), reply + 23);
  });
}

TEST_F(KitTest, NetworkPortsAreReportedToTheHostAndItsAnswerKept) {
  std::vector<std::uint8_t> request;
  // Three words with the high byte first, 1, 2 and 0xFFFE, then a text length of 3 and its
  // letters.
  answer_java_link(sandbox.host, {0x00, 0x01, 0x00, 0x02, 0xFF, 0xFE, 3, 'a', 'b', 'c'}, request);
  ASSERT_TRUE(kv::transport::javalink_report_network_ports());
  // Words 11 and 1, the count of stored addresses (none on this platform), the count again.
  ASSERT_EQ(request.size(), 23u + 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 23, request.end()),
            (std::vector<std::uint8_t>{0, 11, 0, 1, 0, 0}));
  const kv::transport::NetworkPortsAnswer& answer = kv::transport::network_ports_answer();
  EXPECT_EQ(answer.values[0], 1);
  EXPECT_EQ(answer.values[1], 2);
  EXPECT_EQ(answer.values[2], 0xFFFE);
  EXPECT_EQ(answer.text.str(), "abc");

  // Two bytes hold only the first of the three words. The 7 must not be stored, so the answer has
  // to be checked as a whole before any of it replaces the old one.
  answer_java_link(sandbox.host, {0x00, 0x07}, request);
  EXPECT_FALSE(kv::transport::javalink_report_network_ports()) << "an answer cut short";
  EXPECT_EQ(kv::transport::network_ports_answer().values[0], 1) << "the last whole answer stays";
}

}  // namespace
}  // namespace kvtest
