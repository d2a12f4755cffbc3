// The D2XX binding against our stand-in library: binding, listing with
// prefixes, the open sequence, and behaviour without a library.
#include <gtest/gtest.h>

#include <string>

#include "kv/testing/shared_sandbox.h"
#include "kv/transport/ftdi_d2xx.h"
#include "standin_control.h"

namespace kvtest {
namespace {

// Checks how the binding behaves with no library, with a complete one and with one that lacks an
// entry, and how it lists and opens scripted devices. The fixture installs the sandbox host before
// each test body, so what the binding reports can be read back from the host's output. Tests that
// need devices add them to the fake, load the library and then enumerate, because opening by
// number and reading serials both work on that listing. The binding is reached through free
// functions, so one call's effect carries over to the next and the order of calls matters.
class FtdiTest : public ::testing::Test {
 protected:
  FtdiTest() { sandbox.host.install(); }
  kv::testing::SharedSandbox sandbox;
};

TEST_F(FtdiTest, WithoutTheLibraryEveryCallFailsWithStatus7) {
  EXPECT_FALSE(kv::transport::load_ftdi_library("/nonexistent/libftd2xx.so"));
  EXPECT_EQ(kv::transport::ftdi_device_count(), 0);
  EXPECT_FALSE(kv::transport::ftdi_open_device(1));
  // Starting at 99 shows that the count is set to 0 even though the call fails.
  std::uint32_t count = 99;
  EXPECT_EQ(kv::transport::GetFTDeviceCount(count), kv::transport::kFtStatusNotLoaded);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(kv::transport::ftdi_queue_count(), 0);
  // A queue count of 0 cannot tell an empty queue from a missing library; the last status can.
  EXPECT_EQ(kv::transport::ftdi_last_status(), kv::transport::kFtStatusNotLoaded);
  EXPECT_EQ(kv::transport::ftdi_write(8), 0u);
  kv::transport::enumerate_ftdi_devices("", "");
  EXPECT_EQ(kv::transport::ftdi_device_count(), 0);
}

TEST_F(FtdiTest, BindsAllEntriesAndReportsEachMissingOne) {
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  EXPECT_EQ(kv::transport::ftdi_bound_entry_count(), kv::transport::kFtdiEntryCount);
  // The failed load replaces the full binding made above: the entry count drops by one, and the
  // device count further down is answered as if nothing were loaded.
  EXPECT_FALSE(kv::transport::load_ftdi_library(KV_FTD2XX_PARTIAL_STANDIN));
  EXPECT_EQ(kv::transport::ftdi_bound_entry_count(), kv::transport::kFtdiEntryCount - 1);
  bool reported = false;
  for (const std::string& line : sandbox.host.output())
    reported = reported || line.find("FT_EE_Program not found in Kelvane USB-FTDI DLL.") != std::string::npos;
  EXPECT_TRUE(reported);
  std::uint32_t count = 0;
  EXPECT_EQ(kv::transport::GetFTDeviceCount(count), kv::transport::kFtStatusNotLoaded)
      << "an incomplete library is not used";
  kv::transport::unload_ftdi_library();
  EXPECT_EQ(kv::transport::ftdi_bound_entry_count(), 0u);
}

TEST_F(FtdiTest, ListingMatchesAnchoredPrefixesWithoutRegardToCase) {
  FakeFtd2xx fake;
  fake.add("AB-1", "USB <-> Serial");
  fake.add("ab-2", "usb <-> probe");
  fake.add("AB-3", "Probe USB <->");
  fake.add("XY-4", "USB <-> other");
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  struct Case {
    std::string serial_prefix, description_prefix;
    std::vector<std::string> serials;
  };
  // A prefix must match from the first character and in full. "USB <->" takes "usb <-> probe" but
  // not "Probe USB <->", and "AB-10" does not match the shorter serial "AB-1". An empty prefix
  // matches everything, and both prefixes must hold.
  const std::vector<Case> cases = {{"", "USB <->", {"AB-1", "ab-2", "XY-4"}},
                                   {"ab", "USB <->", {"AB-1", "ab-2"}},
                                   {"", "", {"AB-1", "ab-2", "AB-3", "XY-4"}},
                                   {"Z", "", {}},
                                   {"AB-10", "", {}}};
  for (const Case& c : cases) {
    kv::transport::enumerate_ftdi_devices(c.serial_prefix, c.description_prefix);
    std::vector<std::string> listed;
    for (int n = 1; n <= kv::transport::ftdi_device_count(); ++n)
      listed.push_back(kv::transport::ftdi_serial(n).str());
    EXPECT_EQ(listed, c.serials) << c.serial_prefix << "/" << c.description_prefix;
  }
}

TEST_F(FtdiTest, OnlyNineteenDevicesAreListed) {
  FakeFtd2xx fake;
  for (int i = 0; i < 25; ++i) fake.add("S" + std::to_string(100 + i), "USB <-> " + std::to_string(i));
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  kv::transport::enumerate_ftdi_devices("", "");
  EXPECT_EQ(kv::transport::ftdi_device_count(), kv::transport::kFtdiMaxDevices);
  // Serials run from S100 to S124 and numbering starts at 1, so device 19 is S118. Number 20 was
  // scripted but not listed, and reads as an empty text.
  EXPECT_EQ(kv::transport::ftdi_serial(19).str(), "S118");
  EXPECT_EQ(kv::transport::ftdi_serial(20).str(), "");
}

TEST_F(FtdiTest, OpenSendsTheSerialCutTo49AndSetsTimeouts) {
  FakeFtd2xx fake;
  const std::string long_serial(60, 'Q');
  // The device is known by the first 49 characters only, so opening with all 60 can succeed only
  // if the serial is cut before it is sent.
  fake.add(long_serial.substr(0, 49), "USB <-> long");
  fake.add("SHORT", "USB <-> short");
  ASSERT_TRUE(kv::transport::load_ftdi_library(KV_FTD2XX_STANDIN));
  kv::transport::enumerate_ftdi_devices("", "");
  ASSERT_EQ(kv::transport::ftdi_device_count(), 2);
  ASSERT_TRUE(kv::transport::Open_USB_Device_By_Serial_Number(long_serial) == kv::transport::kFtStatusOk);
  EXPECT_NE(fake.log().find("FT_OpenEx(" + long_serial.substr(0, 49) + ",1)"), std::string::npos);
  ASSERT_TRUE(kv::transport::ftdi_open_device(2));
  // The three calls are matched as one text, so their order and the absence of any call between
  // them are checked too.
  EXPECT_NE(fake.log().find("FT_OpenEx(SHORT,1);FT_SetTimeouts(3000,3000);FT_SetLatencyTimer(1);"),
            std::string::npos)
      << fake.log();
  EXPECT_TRUE(kv::transport::ftdi_device_open());
  // Two devices are listed, so 3 is one past the end and 0 lies below the first number.
  EXPECT_FALSE(kv::transport::ftdi_open_device(3));
  EXPECT_FALSE(kv::transport::ftdi_open_device(0));
  kv::transport::ftdi_close_device();
  EXPECT_FALSE(kv::transport::ftdi_device_open());
  // This call has to come before the status check, which reads the status the call leaves behind.
  EXPECT_EQ(kv::transport::ftdi_queue_count(), 0);
  EXPECT_NE(kv::transport::ftdi_last_status(), kv::transport::kFtStatusOk)
      << "a closed handle is refused by the library";
}

}  // namespace
}  // namespace kvtest
