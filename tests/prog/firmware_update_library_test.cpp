// libflashprog.so as a host loads it, on the emulated probe whose firmware
// is older than the image in the support folder: prog_init_interface updates
// the probe, the host sees the progress steps, and the session goes on with
// the new firmware.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulated_m4_probe.h"
#include "host/flashprog_host.h"
#include "kv/testing/temp_dir.h"
#include "kvemu/libusb_standin.h"

namespace {

// The members depend on their order: support is a folder inside work, usb is built from support,
// and the probe is plugged into the registry of usb. Moving one of them would construct it from
// something that does not exist yet.
class FlashprogUpdate : public ::testing::Test {
 protected:
  FlashprogUpdate() : support(work.make_dir("ide/dbgplug/Kelvane")), usb(support) {
    // The probe holds 9.01 as its original and 9.12 as its updated firmware, both older than the
    // 9.16 image that place_update_image() can add.
    probe.probe().firmware().put_original_firmware("9.01");
    probe.probe().firmware().put_updated_firmware("9.12");
    probe.plug(usb.registry());
    flashprog_host_reset((work.path() + "/ide/flashprog").c_str());
    flashprog_host_fill_server_slots(&callbacks, &state);
    flashprog_host_fill_link_slots(&callbacks);
    // A constructor cannot use ASSERT, which returns from the function, so the failure is recorded
    // and the test body still runs.
    if (flashprog_load(&library, KV_FLASHPROG_SO) != 0) ADD_FAILURE() << "libflashprog.so did not load";
  }
  // Runs before the members are destroyed, so the library is unloaded while the emulated probe and
  // the callback records it was given still exist.
  ~FlashprogUpdate() override { flashprog_unload(&library); }

  void place_update_image() {
    const std::string path = support + "/tethra_arm.916";
    std::filesystem::copy_file(KV_UPDATE_IMAGE, path);
    // copy_file carries over the permissions of the source, so the mode is set explicitly and does
    // not depend on how the image was built.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }

  kv::testing::TempDir work;
  std::string support;
  kvemu::LibusbStandin usb;
  kv::testing::EmulatedM4Probe probe;
  flashprog_library library{};
  vesk_data_struct state{};
  callback_struct_type callbacks{};
};

TEST_F(FlashprogUpdate, StartingTheInterfaceUpdatesAnOlderProbeAndGoesOnWithTheNewFirmware) {
  // The image has to be in the folder before the interface starts, because the start is what looks
  // for it.
  place_update_image();
  ASSERT_EQ(library.prog_init_interface(&callbacks, 0), 1);
  const auto& firmware = probe.probe().firmware();
  EXPECT_EQ(firmware.running(), kvemu::RunningFirmware::updated);
  EXPECT_TRUE(firmware.updated_firmware_valid());
  std::ifstream bin(KV_UPDATE_BIN, std::ios::binary);
  const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(bin)),
                                           std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> block = firmware.update_block();
  // The block may be longer than the image. It must not be shorter, since std::equal below reads
  // as many bytes from it as the image has.
  ASSERT_GE(block.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin())) << "the block holds the image";
  EXPECT_GT(flashprog_host_update_steps(), 256) << "the host saw every step";
  EXPECT_STREQ(flashprog_host_last_update_step(), "All steps completed successfully.");
  EXPECT_FALSE(flashprog_host_output_contains("Updating Tethra Firmware ..."))
      << "the steps are not programming output";
  EXPECT_FALSE(flashprog_host_output_contains("Could not contact"));

  // Copied as a number, because firmware is a reference to the live probe and would show the later
  // count on both sides.
  const int programs = firmware.observed().programs;
  library.prog_close_interface();
  ASSERT_EQ(library.prog_init_interface(&callbacks, 0), 1);
  EXPECT_EQ(firmware.observed().programs, programs) << "the probe now runs 9.16: nothing more to write";
  // HE is inactive without an algorithm, so 33 is the ordinary answer of a working session and not
  // a failure of the update.
  EXPECT_EQ(library.prog_execute_command("HE"), 33) << "the session goes on";
  library.prog_close_interface();
}

TEST_F(FlashprogUpdate, WithoutANewerImageTheProbeIsLeftAlone) {
  // The probe runs 9.12 and the folder holds no image, so the start succeeds without an erase, a
  // write or a progress step.
  ASSERT_EQ(library.prog_init_interface(&callbacks, 0), 1);
  EXPECT_EQ(probe.probe().firmware().observed().programs, 0);
  EXPECT_EQ(probe.probe().firmware().observed().page_erases, 0);
  EXPECT_EQ(flashprog_host_update_steps(), 0);
  library.prog_close_interface();
}

}  // namespace
