// PM over a probe that the driver kit took over: the emulated M4's probe
// leaves the libusb bus and plugs into the stand-in kit, whose own thread
// attaches it; the programming library then reaches port 21 through the
// kit's pipes and must leave the flash exactly as the same PM over libusb.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "data_storage_exports.h"
#include "kit_test_support.h"
#include "kv/prog/link/usb_driver_kit.h"
#include "kv/usb/wdusb_decl.h"

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kImageAddress = 0x2000;
constexpr std::size_t kImageBytes = 0x1800;
// The image with a sector's worth of flash on either side of it.
constexpr std::uint32_t kCompared = 0x6000;
constexpr const char* kProbeSerial = "P123";

// The kit's bulk transfers on the emulated probe's pipes.
int probe_bulk(void* context, std::uint32_t pipe, std::uint32_t read, std::uint8_t* bytes, int size,
               int timeout_ms) {
  auto& device = *static_cast<kvemu::FramedUsbDevice*>(context);
  const auto endpoint = static_cast<std::uint8_t>(pipe);
  return read != 0 ? device.bulk_read(endpoint, bytes, size, timeout_ms)
                   : device.bulk_write(endpoint, bytes, size, timeout_ms);
}

class KitFlashProgramming : public PacedAlgorithmRig {
 protected:
  ~KitFlashProgramming() override {
    kv::transport::close_port_driver();
    kv::prog::close_usb_driver_kit();
  }

  std::string kit_in_support_folder() {
    const std::string path = support.file("libwdapi1002.so");
    std::filesystem::copy_file(KV_WDAPI_STANDIN, path);
    return path;
  }

  void hand_over_image(const Bytes& image) {
    prog_clear_object_info();
    for (std::size_t i = 0; i < image.size(); ++i)
      prog_add_byte_to_data_storage(kImageAddress + static_cast<std::uint32_t>(i), image[i]);
    prog_done_adding_bytes_to_storage();
  }

  Bytes flash_bytes() {
    Bytes flash(kCompared);
    EXPECT_TRUE(probe.core().peek(0, flash));
    return flash;
  }

  void run(const std::string& line) {
    prog_clear_programming_error();
    EXPECT_EQ(execute(line), 0) << line << ": " << ::testing::PrintToString(sandbox.host.output());
  }

  // CM, EM and PM as a host sends them; the flash model's bytes afterwards.
  // The erase is checked, so a run that moved nothing cannot pass on what
  // the run before left.
  Bytes program(const Bytes& image) {
    hand_over_image(image);
    run("CM " + kClassic + " 0");
    run("EM");
    EXPECT_EQ(flash_bytes(), Bytes(kCompared, 0xFF));
    run("PM");
    return flash_bytes();
  }

  // The probe leaves libusb's bus for the kit, which attaches it from its own
  // thread; port 21 then opens on the kit's record.
  void move_probe_to_the_kit() {
    kv::transport::close_port_driver();
    probe.unplug();
    const kvemu::FramedDeviceConfig& config = probe.device().config();
    kit.arrivals_on_thread();
    ASSERT_NE(kit.entry<void*(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                              decltype(&probe_bulk), void*)>("kvfake_wdapi_plug_bulk")(
                  config.vendor_id, config.product_id, config.release, 0, &probe_bulk, &probe.device()),
              nullptr);
    kv::prog::load_usb_driver_kit();
    {
      SharedFakeClock start_clock{[this] { return kit.thread_busy(); }};
      kv::ScopedClock use_clock{start_clock};
      ASSERT_TRUE(kv::prog::start_usb_driver_for_serials({kProbeSerial}));
      kit.join();
    }
    rebuild();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    ASSERT_EQ(kv::usb::current_usb_device_driver(), kv::usb::last_driver_used_type::LDU_windriver);
    ASSERT_EQ(kv::usb::get_current_usb_device_serial().str(), kProbeSerial);
    kv::probe::RESET_CABLE();
    ASSERT_TRUE(kv::probe::hs_error_good());
  }

  FakeKit kit{kit_in_support_folder()};
};

TEST_F(KitFlashProgramming, PmOverTheKitLeavesTheFlashAsPmOverLibusb) {
  std::mt19937 random(57);
  Bytes image(kImageBytes);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());

  const Bytes over_libusb = program(image);
  ASSERT_EQ(Bytes(over_libusb.begin() + kImageAddress, over_libusb.begin() + kImageAddress + kImageBytes),
            image);
  EXPECT_EQ(over_libusb[kImageAddress - 1], 0xFF);
  EXPECT_EQ(over_libusb[kImageAddress + kImageBytes], 0xFF);

  move_probe_to_the_kit();
  const std::uint32_t transfers_at_start = kit.count();
  const Bytes over_the_kit = program(image);
  EXPECT_EQ(over_the_kit, over_libusb);
  EXPECT_GT(kit.count(), transfers_at_start + 100) << "the run went through the kit's pipes";
  EXPECT_TRUE(kit.setup(reinterpret_cast<void*>(0x100)).taken);
}

TEST_F(KitFlashProgramming, AProbeTheKitReportedGoneMovesNothing) {
  move_probe_to_the_kit();
  kit.entry<void(void*)>("kvfake_wdapi_remove")(reinterpret_cast<void*>(0x100));
  const std::size_t before = probe.device().transfers().size();
  EXPECT_FALSE(kv::usb::usb_write(kv::usb::kUsbIdentifyRequest.data(), kv::usb::kUsbIdentifyRequest.size()));
  std::array<std::uint8_t, 256> reply{};
  std::size_t received = 1;
  EXPECT_FALSE(kv::usb::usb_read(reply, received, 10));
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(probe.device().transfers().size(), before);
}

}  // namespace
}  // namespace kvtest
