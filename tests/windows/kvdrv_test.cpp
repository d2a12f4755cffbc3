// The kernel driver's device: names, the four requests with their buffers,
// the BIOS LPT table, the WOW64 short-cuts and every failure.
#include "kv/parport/kvdrv.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_kvdrv_card.h"
#include "kv/parport/oscheck3.h"
#include "parport_fixture.h"

namespace kvtest {
namespace {

namespace pp = kv::parport;

class KvdrvTest : public ParportTest {
 protected:
  // Codes in the order they were sent, so a comparison checks the sequence as well as the set.
  std::vector<std::uint32_t> request_codes() const {
    std::vector<std::uint32_t> codes;
    for (const auto& r : api.requests) codes.push_back(r.code);
    return codes;
  }
  long count_requests(std::uint32_t code) const {
    return std::count_if(api.requests.begin(), api.requests.end(),
                         [code](const auto& r) { return r.code == code; });
  }
  // Matches a whole trace text, not a part of one.
  bool traced(const std::string& text) const {
    return std::find(log.traces.begin(), log.traces.end(), text) != log.traces.end();
  }
  FakeKvdrvCard card;
};

TEST_F(KvdrvTest, OpensTheDeviceOfItsNumberOrTheVxdOn9x) {
  struct Case {
    std::uint32_t platform;
    std::int32_t n;
    std::string device;
    std::vector<std::uint32_t> codes;
  };
  // On platform 2 the number is part of the device name. On platform 1 there is one device for all
  // numbers, so the number travels in an extra request ahead of the mapping: n = 3 is sent as the
  // word 2.
  const std::vector<Case> cases = {
      {2, 1, "\\\\.\\KVDRV1", {kMapRegions}},
      {2, 3, "\\\\.\\KVDRV3", {kMapRegions}},
      {1, 3, "\\\\.\\KVDRV.VXD", {kSelectLpt, kMapRegions}},
  };
  for (const Case& c : cases) {
    // Each case starts with no device open and with empty records; otherwise an earlier case's
    // opens and requests would be compared too.
    kv::reset_all_units();
    api.requests.clear();
    api.calls.clear();
    api.devices.clear();
    api.platform = c.platform;
    card.plug(api, c.device);
    EXPECT_EQ(pp::kvdrv_open(c.n), pp::kKvdrvSuccess) << c.device;
    EXPECT_EQ(api.calls_starting("open_device"),
              std::vector<std::string>{"open_device " + c.device + " shared"});
    EXPECT_EQ(request_codes(), c.codes) << c.device;
    if (c.platform == 1) {
      EXPECT_EQ(input_words(api.requests[0]), std::vector<std::uint32_t>{2}) << "LPT number - 1";
      EXPECT_EQ(api.requests[0].output_size, 64u);
    }
    // The mapping request comes last in both families, has no input and asks for 48 bytes.
    EXPECT_EQ(api.requests.back().output_size, 48u);
    EXPECT_TRUE(api.requests.back().input.empty());
  }
}

TEST_F(KvdrvTest, MappingTakesTheFourRegionWordsAndTheAccessorsReachThem) {
  card.plug(api, "\\\\.\\KVDRV1");
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  // The addresses must come from words 1 to 4 of the reply; word 0 is not a region.
  EXPECT_EQ(pp::kvdrv_regions(),
            (pp::KvdrvRegions{card.region(1), card.region(2), card.region(3), card.region(4)}));
  EXPECT_EQ(pp::kvdrv_read_region1(), 0xC0DE0001u);
  EXPECT_EQ(pp::kvdrv_read_region3(), 0xC0DE0003u);
  EXPECT_EQ(pp::kvdrv_read_region4(), 0xC0DE0004u);
  // The writes must land in the card's own pages, where region n starts at byte (n - 1) * 4096, so
  // region 3 is checked at 8192. No request to the driver is involved in the check.
  pp::kvdrv_write_region1(0x11);
  pp::kvdrv_write_region3(0x33);
  pp::kvdrv_write_region4(0x44);
  EXPECT_EQ(card.registers.word(0), 0x11u);
  EXPECT_EQ(card.registers.word(2 * 4096), 0x33u);
  EXPECT_EQ(card.registers.word(3 * 4096), 0x44u);
  EXPECT_EQ(card.registers.word(1 * 4096), 0xC0DE0002u) << "region 2 has no accessor";
  EXPECT_TRUE(traced("Detected Win NT"));
  EXPECT_TRUE(traced("bytes returned = 48"));
  // The address is traced as eight upper-case hex digits; the buffer has nine characters to leave
  // room for the terminating null.
  EXPECT_TRUE(traced("Region2 @ 0x" + [&] {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", card.region(2));
    return std::string(text);
  }()));
  EXPECT_TRUE(traced("ReadRegion4 0xC0DE0004"));
}

TEST_F(KvdrvTest, FailedMappingIsReportedWithZeroRegionsThatAccessorsIgnore) {
  // Two ways to fail: in the first round the driver refuses the request, in the second it accepts
  // it but returns 16 bytes instead of 48. Both must give the same status and no partly filled
  // regions.
  for (const bool short_reply : {false, true}) {
    kv::reset_all_units();
    card.map_ok = short_reply;
    card.map_reply_size = short_reply ? 16 : 48;
    card.plug(api, "\\\\.\\KVDRV1");
    EXPECT_EQ(pp::kvdrv_open(1), pp::kKvdrvMapFailed) << short_reply;
    EXPECT_EQ(pp::kvdrv_last_status(), pp::kKvdrvMapFailed);
    EXPECT_EQ(pp::kvdrv_regions(), pp::KvdrvRegions{});
    EXPECT_TRUE(traced("ERROR - Did not map properly."));
    // With the regions at zero the write is dropped and the read gives 0. The card's first word
    // keeps its starting value, which shows that nothing reached it.
    pp::kvdrv_write_region1(0x55);
    EXPECT_EQ(pp::kvdrv_read_region1(), 0u);
    EXPECT_EQ(card.registers.word(0), 0xC0DE0001u);
    std::uint16_t base = 0;
    EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, 1), pp::kKvdrvSuccess) << "the device itself stays open";
  }
}

TEST_F(KvdrvTest, DeviceThatDoesNotOpenOrNoSuchFamilyGivesFailure) {
  // No card is plugged yet, so device 2 is tried and cannot be opened. The numbers 0 and 10 give
  // the same status, but the count of opens below shows they are turned down before any attempt.
  EXPECT_EQ(pp::kvdrv_open(2), pp::kKvdrvOpenFailed);
  EXPECT_TRUE(traced("Error - could not open driver."));
  for (const std::int32_t n : {0, 10}) EXPECT_EQ(pp::kvdrv_open(n), pp::kKvdrvOpenFailed) << n;
  card.plug(api, "\\\\.\\KVDRV1");
  // Platform 3 is neither of the two families, so even a plugged device is not tried.
  api.platform = 3;
  EXPECT_EQ(pp::kvdrv_open(1), pp::kKvdrvNotAvailable);
  EXPECT_EQ(api.calls_starting("open_device").size(), 1u) << "only the device 2 that is missing was tried";
  // The odd starting value shows whether a failing call wrote to the output; it must come back
  // unchanged.
  std::uint16_t base = 0xABCD;
  EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, 1), pp::kKvdrvNotAvailable);
  EXPECT_EQ(base, 0xABCD);
}

TEST_F(KvdrvTest, ReopeningADeviceNumberClosesItsEarlierHandleOnly) {
  card.plug(api, "\\\\.\\KVDRV1");
  FakeKvdrvCard second;
  second.plug(api, "\\\\.\\KVDRV2");
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  ASSERT_EQ(pp::kvdrv_open(2), pp::kKvdrvSuccess);
  // Each number has its own handle, so opening device 2 leaves device 1 open.
  EXPECT_TRUE(api.calls_starting("close_device").empty());
  // Opening number 1 again closes the old handle of that number and takes a new one, which leaves
  // two open handles rather than three.
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  EXPECT_EQ(api.calls_starting("close_device"), std::vector<std::string>{"close_device \\\\.\\KVDRV1"});
  EXPECT_EQ(api.open_devices.size(), 2u);
  // Device 1 was opened before device 2 and then again after it, so the latest open decides, not
  // the highest number.
  ASSERT_EQ(pp::kvdrv_control(), pp::kKvdrvSuccess);
  EXPECT_EQ(api.requests.back().device, "\\\\.\\KVDRV1") << "requests go to the device opened last";
}

TEST_F(KvdrvTest, BiosTableIsReadOnceThroughTheCurrentDevice) {
  std::uint16_t base = 0xABCD;
  EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, 1), pp::kKvdrvNotAvailable);
  EXPECT_EQ(base, 0xABCD) << "nothing is written before a device is open";
  card.plug(api, "\\\\.\\KVDRV1");
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  const std::vector<std::uint16_t> expected = {0x378, 0x278, 0x3BC};
  // Six lookups over two rounds must cause one request: the first call fills the table for all
  // ports and the rest are served from it.
  for (int round = 0; round < 2; ++round)
    for (std::int32_t n = 1; n <= 3; ++n) {
      EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, n), pp::kKvdrvSuccess);
      EXPECT_EQ(base, expected[static_cast<std::size_t>(n - 1)]);
    }
  EXPECT_EQ(count_requests(kReadLowMemory), 1);
  const auto& read = *std::find_if(api.requests.begin(), api.requests.end(),
                                   [](const auto& r) { return r.code == kReadLowMemory; });
  // The first input word is 0x408, the place where the card's low memory keeps the LPT1 base. The
  // four bytes that come back hold an address, through which the table is then read.
  EXPECT_EQ(input_words(read), (std::vector<std::uint32_t>{0x408, 0, 500}));
  EXPECT_EQ(read.output_size, 4u);
  EXPECT_TRUE(traced("Parallel Port 1 found at 0x0378"));
  EXPECT_TRUE(traced("Parallel Port 3 found at 0x03BC"));
}

TEST_F(KvdrvTest, FailedBiosReadLeavesTheTableForTheNextCall) {
  struct Case {
    bool reply_ok;
    bool readable;
  };
  // In the first case the driver refuses the request. In the second it returns an address, but the
  // memory there cannot be read.
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    kv::reset_all_units();
    // Drops the pages that the previous round made readable, so that the unreadable case starts
    // without them.
    api.readable.clear();
    api.requests.clear();
    FakeKvdrvCard failing;
    failing.low_memory_ok = c.reply_ok;
    failing.low_memory_readable = c.readable;
    failing.plug(api, "\\\\.\\KVDRV1");
    ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
    std::uint16_t base = 0xABCD;
    EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, 1), pp::kKvdrvMapFailed);
    EXPECT_EQ(base, 0xABCD);
    // Both causes are removed whichever one applied. The page has to be made readable directly,
    // because the card's flag for it counts just while plugging.
    failing.low_memory_ok = true;
    failing.low_memory.make_readable_in(api);
    // A failed read must not be remembered as an empty table: this call sends a second request and
    // finds LPT2 at 0x278.
    EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, 2), pp::kKvdrvSuccess);
    EXPECT_EQ(base, 0x278);
    EXPECT_EQ(count_requests(kReadLowMemory), 2);
  }
}

TEST_F(KvdrvTest, ControlRequest) {
  // Without a device the call reports not available, yet the last status still reads success; the
  // result of this call is not stored there.
  EXPECT_EQ(pp::kvdrv_control(), pp::kKvdrvNotAvailable) << "no device open";
  EXPECT_EQ(pp::kvdrv_last_status(), pp::kKvdrvSuccess);
  card.plug(api, "\\\\.\\KVDRV1");
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  EXPECT_EQ(pp::kvdrv_control(), pp::kKvdrvSuccess);
  EXPECT_EQ(api.requests.back().code, kControl);
  EXPECT_EQ(api.requests.back().output_size, 4u);
  // The card is already plugged and open; its next answer picks up the changed flag.
  card.control_ok = false;
  EXPECT_EQ(pp::kvdrv_control(), pp::kKvdrvControlFailed);
  // The family is asked again on each control call, so changing it with the device still open
  // takes effect at once. The card would still refuse, so success shows that it was not asked.
  api.platform = 1;
  const auto before = api.requests.size();
  EXPECT_EQ(pp::kvdrv_control(), pp::kKvdrvSuccess);
  EXPECT_EQ(api.requests.size(), before) << "Windows 95/98 sends nothing";
}

TEST_F(KvdrvTest, UnderWow64EveryOperationAnswersAtOnce) {
  api.wow64 = true;
  // The card is plugged and would answer, so the refusals below come from WOW64 and not from a
  // missing device.
  card.plug(api, "\\\\.\\KVDRV1");
  std::uint16_t base = 0xABCD;
  // Eight calls over two rounds share one WOW64 question, as the first answer is kept.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(pp::kvdrv_open(1), pp::kKvdrvNotAvailable);
    EXPECT_EQ(pp::kvdrv_map_regions(), pp::kKvdrvMapFailed);
    EXPECT_EQ(pp::kvdrv_control(), pp::kKvdrvNotAvailable);
    EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, 1), pp::kKvdrvNotAvailable);
  }
  EXPECT_EQ(base, 0xABCD);
  EXPECT_TRUE(api.calls_starting("open_device").empty());
  EXPECT_TRUE(api.requests.empty());
  EXPECT_EQ(api.wow64_questions, 1);
}

}  // namespace
}  // namespace kvtest
