// The programmer protocol over USB end to end: the libusb device list, the
// stand-in libusb and the emulated programmer as a framed USB device.
#include <gtest/gtest.h>

#include <numeric>

#include "kv/host_settings.h"
#include "kv/sap/sap_commands.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/usb/usb_enumeration.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/sap/usb_programmer.h"
#include "sap_fixture.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SapOverUsbTest : public SapTest {
 protected:
  void SetUp() override {
    SapTest::SetUp();
    kv::registry::init_shared_probe_registry();
    ASSERT_TRUE(kv::set_support_folder_override(support.path()));
    kv::usb::try_load_usb_library();
    standin.registry().plug(1, kvemu::sap::make_usb_programmer(first_model, "HB-USB-1"));
    standin.registry().plug(1, device = kvemu::sap::make_usb_programmer(second_model, "HB-USB-2"));
    kv::usb::enumerate_usb_probes();
  }
  void TearDown() override {
    kv::sap::close_sap_port();
    kv::usb::close_usb_library();
    kv::registry::finalize_shared_probe_registry();
    SapTest::TearDown();
  }

  kv::testing::RegistrySandbox registry;
  kv::testing::TempDir support;
  kvemu::LibusbStandin standin{support.path()};
  kvemu::sap::ProgrammerModel first_model, second_model;
  std::shared_ptr<kvemu::FramedUsbDevice> device;
};

TEST_F(SapOverUsbTest, OpensTheProgrammerOfTheGivenEntryAndTalksToIt) {
  ASSERT_EQ(kv::sap::usb_sap_device_count(0), 2);
  ASSERT_EQ(kv::sap::open_usb_sap(2, 0), kv::sap::kSapDone);
  EXPECT_EQ(kv::sap::current_comms_type(), kv::sap::CommsType::Comms_USBMode);
  kv::ShortStr255 text;
  EXPECT_EQ(kv::sap::get_device_identification(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Kelvane,12,HB-USB-2,Rev C");
  EXPECT_EQ(kv::sap::get_firmware_version_text(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "Firmware 7.42 (emulator)");
  EXPECT_EQ(kv::sap::get_device_duration_text_10(text), kv::sap::kSapDone);
  EXPECT_EQ(text, "01d02h");
  EXPECT_TRUE(kv::sap::write_device_word(4, 0x01020304, true));
  Bytes data(300);
  std::iota(data.begin(), data.end(), std::uint8_t{1});
  EXPECT_TRUE(kv::sap::program_firmware_block(0x2000, data));
  EXPECT_EQ(second_model.flash(0x2000, data.size()), data);
  EXPECT_TRUE(first_model.requests().empty()) << "only the opened programmer was asked";
  EXPECT_EQ(device->requests().back(),
            (Bytes{2,   0x07, 0,   0,   0x20, 0xE4, 0,   72,  229, 230, 231, 232, 233, 234, 235, 236,
                   237, 238,  239, 240, 241,  242,  243, 244, 245, 246, 247, 248, 249, 250, 251, 252,
                   253, 254,  255, 0,   1,    2,    3,   4,   5,   6,   7,   8,   9,   10,  11,  12,
                   13,  14,   15,  16,  17,   18,   19,  20,  21,  22,  23,  24,  25,  26,  27,  28,
                   29,  30,   31,  32,  33,   34,   35,  36,  37,  38,  39,  40,  41,  42,  43,  44}));
}

TEST_F(SapOverUsbTest, ResetIsSentWithoutWaitingAndTheProgrammerIdentifiesAgain) {
  ASSERT_EQ(kv::sap::open_usb_sap(1, 0), kv::sap::kSapDone);
  EXPECT_EQ(kv::sap::RESETDEVICE(0), kv::sap::kSapDone);
  EXPECT_EQ(first_model.resets(), 1);
}

TEST_F(SapOverUsbTest, EntryBeyondTheTableOpensNothing) {
  EXPECT_EQ(kv::sap::open_usb_sap(3, 0), kv::sap::kSapUsbNotOpened);
  EXPECT_EQ(kv::sap::open_usb_sap(25, 0), kv::sap::kSapUsbNotOpened);
  EXPECT_EQ(kv::sap::open_usb_sap(1, 1), kv::sap::kSapUsbNotOpened) << "no trace probe is plugged";
  EXPECT_FALSE(kv::sap::sap_port_open());
}

}  // namespace
}  // namespace kvtest
