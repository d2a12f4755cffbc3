// Opening a USB programmer by table entry, and the request path on a USB
// line, over a recording USB layer.
#include <gtest/gtest.h>

#include <map>

#include "kv/sap/sap_commands.h"
#include "kv/sap/sap_usb_access.h"
#include "kv/testing/fake_clock.h"
#include "sap_fixture.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecordingUsb : public kv::sap::SapUsbAccess {
 public:
  std::int32_t device_count(kv::sap::UsbSapKind kind) override {
    return static_cast<std::int32_t>(serials[kind].size());
  }
  kv::ShortStr50 device_serial(kv::sap::UsbSapKind kind, std::int32_t index) override {
    const auto& table = serials[kind];
    return index >= 1 && index <= static_cast<std::int32_t>(table.size()) ? kv::ShortStr50(table[index - 1])
                                                                          : kv::ShortStr50();
  }
  bool open_by_serial(std::string_view serial) override {
    opened.emplace_back(serial);
    return true;
  }
  void close_devices() override { ++closes; }
  bool write(const std::uint8_t* bytes, std::size_t length) override {
    writes.emplace_back(bytes, bytes + length);
    return true;
  }
  bool read(std::uint8_t* buffer, std::size_t capacity, std::size_t& received,
            std::uint32_t timeout_ms) override {
    read_timeouts.push_back(timeout_ms);
    if (!reply) return false;
    received = std::min(capacity, reply->size());
    std::copy_n(reply->begin(), received, buffer);
    return true;
  }

  std::map<kv::sap::UsbSapKind, std::vector<std::string>> serials{
      {kv::sap::UsbSapKind::programmer, {"HB0001", "HB0002"}},
      {kv::sap::UsbSapKind::trace_probe, {"QV0001", "QV0002"}},
      {kv::sap::UsbSapKind::onboard_interface, {"LM0001"}}};
  std::vector<std::string> opened;
  std::vector<Bytes> writes;
  std::vector<std::uint32_t> read_timeouts;
  std::optional<Bytes> reply = Bytes{'K', 'e', 'l', 'v', 'a', 'n', 'e', ' ', 'U', 'S', 'B'};
  int closes = 0;
};

class SapUsbTest : public SapTest {
 protected:
  void SetUp() override {
    SapTest::SetUp();
    kv::sap::set_sap_usb_access(&usb);
  }
  RecordingUsb usb;
};

TEST_F(SapUsbTest, IndexAndKindChooseTheTableEntry) {
  struct Case {
    std::int32_t index, kind;
    std::int32_t result;
    const char* serial;
  };
  const Case cases[] = {
      {1, 0, kv::sap::kSapDone, "HB0001"},        {2, 7, kv::sap::kSapDone, "HB0002"},
      {2, 1, kv::sap::kSapDone, "QV0002"},        {1, 2, kv::sap::kSapDone, "LM0001"},
      {3, 0, kv::sap::kSapUsbNotOpened, nullptr}, {25, 0, kv::sap::kSapUsbNotOpened, nullptr},
      {0, 0, kv::sap::kSapUsbNotOpened, nullptr}, {20, 1, kv::sap::kSapUsbNotOpened, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.kind));
    usb.opened.clear();
    EXPECT_EQ(kv::sap::open_usb_sap(c.index, c.kind), c.result);
    if (c.serial == nullptr) {
      EXPECT_TRUE(usb.opened.empty()) << "no other device is opened in its place";
      EXPECT_FALSE(kv::sap::sap_port_open());
    } else {
      EXPECT_EQ(usb.opened, std::vector<std::string>{c.serial});
      EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_USBMode);
    }
  }
  EXPECT_EQ(kv::sap::usb_sap_device_count(0), 2);
  EXPECT_EQ(kv::sap::usb_sap_device_count(2), 1);
}

TEST_F(SapUsbTest, RequestIsOneWriteOfPacketTypeAndCommandAndTheReplyOneRead) {
  ASSERT_EQ(kv::sap::open_usb_sap(1, 0), kv::sap::kSapDone);
  kv::sap::set_sap_timeout(1234);
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Kelvane USB");
  EXPECT_EQ(kv::sap::write_device_word(3, 258, false), true);
  EXPECT_EQ(usb.writes[0], (Bytes{1, 0x0B}));
  EXPECT_EQ(usb.writes[1], (Bytes{1, 0x3E, 0x03, 0x00, 0x00, 0x01, 0x02}));
  EXPECT_EQ(usb.read_timeouts[0], 1234u);

  usb.reply.reset();
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapNoReply);
  EXPECT_EQ(kv::sap::reply_length(), 0);
  kv::sap::close_sap_port();
  EXPECT_EQ(usb.closes, 1) << "closing the line closes the USB devices";
}

TEST_F(SapUsbTest, ResetOnUsbAsksForTheIdentificationAgain) {
  ASSERT_EQ(kv::sap::open_usb_sap(1, 0), kv::sap::kSapDone);
  EXPECT_EQ(kv::sap::RESETDEVICE(0), kv::sap::kSapDone);
  ASSERT_EQ(usb.writes.size(), 2u);
  EXPECT_EQ(usb.writes[0], (Bytes{2, 0x03}));
  EXPECT_EQ(usb.writes[1], (Bytes{1, 0x0B}));
  EXPECT_EQ(usb.read_timeouts.size(), 1u) << "the reset itself waits for no reply";
}

TEST_F(SapUsbTest, LogicUpdateWaitsTwelveSecondsThenAsksForTheOutcome) {
  kv::testing::FakeClock clock(1'000'000);
  kv::ScopedClock use(clock);
  ASSERT_EQ(kv::sap::open_usb_sap(1, 0), kv::sap::kSapDone);
  usb.reply = Bytes{'L', 'o', 'g', 'i', 'c', ' ', 'u', 'p', 'd', 'a', 't', 'e', 'd',
                    ' ', 's', 'u', 'c', 'c', 'e', 's', 's', 'f', 'u', 'l', 'l', 'y'};
  EXPECT_TRUE(kv::sap::start_fpga_update(3));
  EXPECT_EQ(clock.slept(), 12'000'000);
  EXPECT_EQ(usb.writes, (std::vector<Bytes>{{2, 0x1F, 3}, {2, 0x20}}));
  usb.reply = Bytes{'f', 'a', 'i', 'l', 'e', 'd'};
  EXPECT_FALSE(kv::sap::fpga_update_succeeded());
}

TEST(SapFormatters, AddressesAsText) {
  EXPECT_EQ(kv::sap::ip_address_to_string(std::string_view("\xC0\xA8\x01\x0A", 4)), "192.168.1.10");
  EXPECT_EQ(kv::sap::ip_address_to_string(std::string_view("\x00\x00\x00\xFF", 4)), "0.0.0.255");
  const std::uint8_t mac[6] = {0x00, 0x1B, 0xc5, 0x0A, 0xFF, 0x01};
  EXPECT_EQ(kv::sap::mac_address_to_string(mac), "00:1B:C5:0A:FF:01");
}

}  // namespace
}  // namespace kvtest
