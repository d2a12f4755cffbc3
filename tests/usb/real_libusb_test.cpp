// Debian's libusb 0.1 as the oracle of the binding and of our view of its
// records. Without USB hardware the library is pointed at a folder laid out
// like the kernel's USB device tree (the library reads USB_DEVFS_PATH), whose
// files hold device descriptors.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "kv/dyn_lib.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/usb/libusb_binding.h"
#include "kv/usb/usb_device_access.h"

namespace kvtest {
namespace {

using namespace kv::usb;

std::string installed_libusb() {
  for (const std::string& candidate : kv::system_library_candidates(kLibusbFileName))
    if (std::filesystem::exists(candidate)) return candidate;
  return {};
}

// A device descriptor and one configuration with one vendor-specific interface.
std::string descriptor_file(std::uint16_t vendor, std::uint16_t product, std::uint16_t release) {
  std::string bytes = {18, 1, 0x00, 0x02, char(0xFF), 0, 0, 64};
  for (std::uint16_t v : {vendor, product, release}) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  bytes += std::string{1, 2, 3, 1};
  bytes += std::string{9, 2, 18, 0, 1, 1, 0, char(0x80), 50};
  bytes += std::string{9, 4, 0, 0, 0, char(0xFF), 0, 0, 0};
  return bytes;
}

class RealLibusb : public ::testing::Test {
 protected:
  void SetUp() override {
    path = installed_libusb();
    if (path.empty()) GTEST_SKIP() << "Debian's libusb-0.1-4 is not installed";
    // The 0.1 API has no call that frees its bus and device lists: the
    // library stays mapped so that they stay reachable to the leak checker.
    static void* const kept = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(kept, nullptr);
  }
  void TearDown() override { ::unsetenv("USB_DEVFS_PATH"); }
  kv::testing::SharedSandbox sandbox;
  std::string path;
};

TEST_F(RealLibusb, AllEntriesBindAndNoDeviceOfTheMakerIsListed) {
  ASSERT_TRUE(load_libusb_file(path));
  EXPECT_EQ(libusb_bound_entry_count(), kLibusbEntryCount);
  EXPECT_TRUE(libusb_list_or_open_device(nullptr));
  EXPECT_EQ(libusb_found_devices().count, 0);
  close_libusb();
  EXPECT_FALSE(libusb_loaded());
}

TEST_F(RealLibusb, BusAndDeviceRecordsReadAsTheLibraryWritesThem) {
  kv::testing::TempDir tree;
  tree.write_file("003/007", descriptor_file(0x1234, 0x5678, 0x0915));
  tree.write_file("004/002", descriptor_file(kKelvaneUsbVendorId, 0x0003, 0x0200));
  ::setenv("USB_DEVFS_PATH", tree.path().c_str(), 1);
  ASSERT_TRUE(load_libusb_file(path));

  libusb_init();
  libusb_find_busses();
  libusb_find_devices();
  using Ids = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;
  std::map<std::string, Ids> seen;
  for (LibusbBus* bus = libusb_get_busses(); bus != nullptr; bus = bus->next)
    for (LibusbDevice* device = bus->devices; device != nullptr; device = device->next) {
      EXPECT_EQ(device->bus, bus);
      EXPECT_EQ(device->descriptor.bLength, 18);
      const LibusbDeviceDescriptor d = device->descriptor;
      seen[std::string(bus->dirname) + "/" + device->filename] = Ids{d.idVendor, d.idProduct, d.bcdDevice};
    }
  EXPECT_EQ(seen, (std::map<std::string, Ids>{{"003/007", Ids{0x1234, 0x5678, 0x0915}},
                                              {"004/002", Ids{kKelvaneUsbVendorId, 0x0003, 0x0200}}}));

  // The maker's device opens but cannot answer from a plain file: not listed.
  EXPECT_TRUE(libusb_list_or_open_device(nullptr));
  EXPECT_EQ(libusb_found_devices().count, 0);
  close_libusb();
}

}  // namespace
}  // namespace kvtest
