// The kernel-driver unit through kernel32 against our kernel driver under
// wine: its devices, the regions it maps into this process, the BIOS table
// it maps, and its request counts (kept in region 2).
#include <gtest/gtest.h>

#include "driver_services.h"
#include "kv/parport/kvdrv.h"
#include "kv/parport/oscheck3.h"
#include "kv/unit_state.h"
#include "wine_files.h"

namespace kvtest {
namespace {

namespace pp = kv::parport;

// The regions are handed out as 32-bit addresses, widened here to the pointer size of this 64-bit
// process. The index counts words, so index 3 reads 12 bytes past the address. Volatile forces a
// fresh read on each call, since the driver changes the counts behind the compiler's back. The
// address must be mapped; zero is not caught.
std::uint32_t word_at(std::uint32_t address, std::size_t index = 0) {
  return reinterpret_cast<const volatile std::uint32_t*>(static_cast<std::uintptr_t>(address))[index];
}

class KvdrvUnderWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Starts the driver once for the suite; a service that is already running is used as it is.
    install_driver_service("KVDRV", program_folder() + "kvdrv_standin.sys", true);
  }
  KvdrvUnderWine() { kv::reset_all_units(); }
  ~KvdrvUnderWine() override { kv::reset_all_units(); }

  // How many requests of function 0x811, 0x824, 0x827, 0x828 (index 0 to 3) the current device had.
  static std::uint32_t requests(std::size_t function) { return word_at(pp::kvdrv_regions()[1], function); }
};

TEST_F(KvdrvUnderWine, ThisIsA64BitNtProcess) {
  EXPECT_FALSE(pp::is_wow64_process());
  EXPECT_TRUE(pp::is_windows_nt());
  EXPECT_EQ(pp::windows_os_kind(), pp::kWindowsNt);
}

TEST_F(KvdrvUnderWine, DeviceRegionsAreMappedIntoThisProcess) {
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  for (std::uint32_t address : pp::kvdrv_regions()) EXPECT_NE(address, 0u);
  // The test driver marks each region with its device and region number in the last two hex
  // digits: 0x11 is device 1, region 1, and 0x21 below is device 2, region 1.
  EXPECT_EQ(pp::kvdrv_read_region1(), 0xC0DE0011u);
  EXPECT_EQ(pp::kvdrv_read_region3(), 0xC0DE0013u);
  EXPECT_EQ(pp::kvdrv_read_region4(), 0xC0DE0014u);
  pp::kvdrv_write_region4(255);
  EXPECT_EQ(pp::kvdrv_read_region4(), 255u);
  // Counts are compared with an earlier reading, so requests made before this point don't matter.
  const std::uint32_t controls = requests(3);
  EXPECT_EQ(pp::kvdrv_control(), pp::kKvdrvSuccess);
  EXPECT_EQ(requests(3), controls + 1);
}

TEST_F(KvdrvUnderWine, BiosTableIsReadOnce) {
  ASSERT_EQ(pp::kvdrv_open(2), pp::kKvdrvSuccess);
  const std::uint32_t reads = requests(2);
  const std::uint16_t expected[] = {0x378, 0x278, 0};
  // Two rounds over three ports make six reads, yet only one request may reach the driver. The
  // port number counts from 1.
  for (int round = 0; round < 2; ++round)
    for (std::int32_t n = 1; n <= 3; ++n) {
      // Starts at a value that is not in the table, so the 0 expected for the third port proves
      // that the call wrote it.
      std::uint16_t base = 0xFFFF;
      EXPECT_EQ(pp::kvdrv_read_bios_lpt_base(base, n), pp::kKvdrvSuccess);
      EXPECT_EQ(base, expected[n - 1]);
    }
  EXPECT_EQ(requests(2), reads + 1);
}

TEST_F(KvdrvUnderWine, RefusedMappingAndMissingDeviceAreFailures) {
  EXPECT_EQ(pp::kvdrv_open(3), pp::kKvdrvMapFailed);
  // A refused mapping leaves all region addresses zero, and reading a region then gives 0 instead
  // of touching address 0.
  EXPECT_EQ(pp::kvdrv_regions(), pp::KvdrvRegions{});
  EXPECT_EQ(pp::kvdrv_read_region1(), 0u);
  EXPECT_EQ(pp::kvdrv_open(4), pp::kKvdrvOpenFailed);
}

TEST_F(KvdrvUnderWine, ReopeningOneDeviceLeavesTheOtherMapped) {
  ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  ASSERT_EQ(pp::kvdrv_open(2), pp::kKvdrvSuccess);
  const pp::KvdrvRegions second = pp::kvdrv_regions();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pp::kvdrv_open(1), pp::kKvdrvSuccess);
  // The regions are returned by reference, so the saved addresses of device 2 can be put back.
  // Reading its mark through them shows that reopening device 1 three times didn't unmap them.
  pp::kvdrv_regions() = second;
  EXPECT_EQ(pp::kvdrv_read_region1(), 0xC0DE0021u);
}

}  // namespace
}  // namespace kvtest
