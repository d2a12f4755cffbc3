// The probe driven through the probe-firmware library (our stand-in in the
// support folder, on driver kind 2): its speed, blocks and device
// information reach the library's own calls, and the first contact runs the
// firmware update check once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "cable_fixture.h"
#include "image_writer.h"
#include "kv/command_exception.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_contact.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/revb_cable.h"
#include "kv/unitwin/sync_and_reset.h"
#include "kv/unitwin/sync_and_speed.h"
#include "kvfake/pirrel_control.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// The address is used twice: the image files start here with their eight version bytes, and the
// library's control block is told to find the running version here.
constexpr std::uint32_t kVersionRecord = 0x10B0;
// The library reports speeds in Hz but is given them in kHz, so this value is expected back as
// 4000.
constexpr std::uint32_t kMeasuredHz = 4'000'000;
constexpr std::uint16_t kOkButton = 32;

// The version record's eight bytes: software version and build are the firmware's revision.
Bytes version_bytes(std::uint8_t major, std::uint8_t minor) {
  // For example, version_bytes(1, 5) is 1, 1, 5, the eNorvid kind and four zeros; the 5 is what
  // BUILD_VER reads after the update.
  return {1, major, minor, kv::probe::eNorvid, 0, 0, 0, 0};
}

class PirrelCableTest : public CableTest {
 protected:
  void SetUp() override {
    placed = support.path() + "/kvpirrelv1.so";
    std::filesystem::copy_file(KV_PIRREL_V1_STANDIN, placed);
    kv::probe::external_load_pirrel_library();
    ASSERT_TRUE(kv::probe::pirrel_library_loaded());
    // RTLD_NOLOAD loads nothing and gives a handle only if this very file is already in the
    // process, so a null handle shows that the loader took another one. The handle is a reference
    // of its own and needs its own dlclose.
    handle = dlopen(placed.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto entry = reinterpret_cast<kvfake::FakePirrelControlEntry*>(dlsym(handle, "kvfake_pirrel_control"));
    // The pointer leads to the library's own state: what a test writes here steers the library's
    // answers, and its counters and last arguments are read back here.
    control = entry();
    *control = kvfake::FakePirrelControl{};
    // Device 0 is a real device, so -1 stands for none opened; the flash is filled with 0xFF
    // because that is how erased flash reads.
    control->opened_index = -1;
    std::fill(std::begin(control->flash), std::end(control->flash), 0xFF);
    control->device_count = 1;
  }
  void TearDown() override {
    // The loader's reference goes first and the fixture's own after it. The control pointer must
    // not be used afterwards, since the library may then be unmapped. The handle is null if the
    // set-up stopped early.
    kv::probe::external_unload_pirrel_library();
    if (handle != nullptr) dlclose(handle);
  }
  // The one device of the library, running firmware major.minor, opened as port 21.
  void open_probe(std::uint8_t major, std::uint8_t minor) {
    // The version is written before the enumeration, and the port list is dropped after it, so
    // that opening port 21 works from a list that knows this device.
    const Bytes v = version_bytes(major, minor);
    std::copy(v.begin(), v.end(), control->versions[0]);
    kv::transport::enumerate_usb_probe_library();
    kv::transport::invalidate_port_list();
    ASSERT_TRUE(open_cable_port(21));
    // Makes sure that port 21 is served by this library, since otherwise the counters of the
    // control block would say nothing about the calls under test.
    ASSERT_EQ(kv::transport::usb_probe_driver(), kv::transport::usbtethra_type_type::Usbtethra_PIRREL);
  }
  void place_image(const std::string& name, const Bytes& firmware) {
    const std::string path = support.write_file(name, kvimage::terminated(kvimage::srecord_lines(kVersionRecord, firmware)));
    // The mode is set explicitly so that the file's permissions do not depend on the umask of the
    // test run.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  Bytes flash(std::uint32_t address, std::size_t length) const {
    // Copies the bytes from address up to but not including address + length; the range must lie
    // inside the control block's flash array.
    return {control->flash + address, control->flash + address + length};
  }

  std::string placed;
  void* handle = nullptr;
  kvfake::FakePirrelControl* control = nullptr;
};

TEST_F(PirrelCableTest, RevisionSyncAndSpeedComeFromTheLibrary) {
  control->speed_reported = kMeasuredHz;
  open_probe(4, 20);
  RESET_CABLE();
  EXPECT_EQ(interface_revision().major, 4);
  EXPECT_EQ(interface_revision().minor, 20);
  // The speed reported before the contact is enough for RESET_CABLE to set it, and this one call
  // is the base for the unchanged count at the end.
  EXPECT_EQ(control->set_speed_calls, 1) << "the reset's speed setting";
  EXPECT_EQ(control->speed_set, kMeasuredHz / 1000) << "in kHz";

  EXPECT_EQ(SEND_SYNC_COMMAND(10), kMeasuredHz);
  EXPECT_EQ(control->last_command, 1) << "7, last 1";
  EXPECT_EQ(control->last_length_in, 0);
  EXPECT_EQ(probe_timer_frequency(), 24'000'000u);

  control->speed_reported = 0;
  EXPECT_FALSE(SET_SPEED_NO_RESET()) << "no measured speed: nothing to set";
  // The count stays at the 1 from the reset, so a speed of 0 never reached the library.
  EXPECT_EQ(control->set_speed_calls, 1);
}

TEST_F(PirrelCableTest, BlocksGoToTheLibrarysBlockCallsWithMemoryKind8) {
  open_probe(4, 20);
  RESET_CABLE();
  const Bytes data{0x10, 0x20, 0x30, 0x40, 0x50};
  PUT_DATA_BYTE_BLOCK(0x1234, data.size(), data.data());
  // Five bytes make one block call, not five single writes.
  EXPECT_EQ(control->write_block_calls, 1);
  EXPECT_EQ(control->last_block_address, 0x1234u);
  EXPECT_EQ(control->last_block_count, data.size());
  EXPECT_EQ(control->last_access[0], static_cast<std::uint8_t>(probe_profile().target_type));
  EXPECT_EQ(control->last_access[1], 8);
  // The flash is looked at directly, so the write is proved without relying on the read that
  // follows.
  EXPECT_EQ(flash(0x1234, data.size()), data);

  Bytes back(data.size());
  GET_DATA_BYTE_BLOCK(0x1234, back.size(), back.data());
  EXPECT_EQ(control->read_block_calls, 1);
  EXPECT_EQ(control->last_access[1], 8);
  EXPECT_EQ(back, data);

  // The failure is switched on after both good transfers and makes the next block throw as well as
  // clear the handshake value.
  control->target_result = kv::probe::pirrel_error_cmd_failed;
  EXPECT_THROW(PUT_DATA_BYTE_BLOCK(0x2000, data.size(), data.data()), kv::CommandException);
  EXPECT_EQ(HS_ERROR(), 0) << "a block the library refused fails the link";
}

// The probe measures a clock only once the target was reset into
// background; the chain's library reset then sets that speed.
TEST_F(PirrelCableTest, TheResetChainSetsTheSpeedTheLibraryMeasuresAfterItsReset) {
  control->speed_after_reset = kMeasuredHz;
  open_probe(4, 20);
  RESET_CABLE();
  // The contact alone finds no measured speed and sets none, so both calls counted below belong to
  // SET_SPEED_WITH_SYNC.
  ASSERT_EQ(control->set_speed_calls, 0);
  // The chain's later checks send BDC scripts, which that probe's link does not carry.
  try {
    // The exception is allowed but not demanded; the speed calls are made before the chain gets
    // that far and are counted after it.
    SET_SPEED_WITH_SYNC();
  } catch (const kv::CommandException&) {
  }
  EXPECT_EQ(control->set_speed_calls, 2) << "the library reset's setting, then the speed check's";
  EXPECT_EQ(control->speed_set, kMeasuredHz / 1000);
}

TEST_F(PirrelCableTest, TheFirstContactUpdatesOlderFirmwareAndASecondContactChecksNoMore) {
  probetest::AssistantHost host{sandbox.host};
  // The answer is ready before the first contact, which runs the update check that needs it.
  host.answer({0, static_cast<std::uint8_t>(kOkButton)});
  Bytes firmware = version_bytes(1, 5);
  // The image is 8 + 2048 = 2056 bytes long. As 13 is odd, any 256 neighbouring bytes of the
  // pattern differ from one another, so a shifted write would show in the comparison.
  for (int i = 0; i < 0x800; ++i) firmware.push_back(static_cast<std::uint8_t>(i * 13));
  place_image("pirrelens_arm.0105", firmware);
  control->version_address = kVersionRecord;
  // The probe starts at 1.2, below the 1.5 of the image, which is what makes the update due.
  open_probe(1, 2);

  RESET_CABLE();
  EXPECT_EQ(flash(kVersionRecord, firmware.size()), firmware);
  EXPECT_EQ(kv::probe::pirrel_version().BUILD_VER, 5) << "the probe runs the new firmware";
  EXPECT_TRUE(kv::probe::probe_update_performed());

  Bytes newer = version_bytes(1, 7);
  // The resize keeps the eight version bytes and fills up to the same 2056 bytes with 0x5A, so
  // this is a complete image that a second check could have taken.
  newer.resize(firmware.size(), 0x5A);
  place_image("pirrelens_arm.0107", newer);
  // The erase count is noted after the first update; another update would have to erase the flash
  // again and raise it.
  const std::int32_t erases = control->flash_erases;
  RESET_CABLE();
  EXPECT_EQ(control->flash_erases, erases) << "no second check";
  EXPECT_EQ(kv::probe::pirrel_version().BUILD_VER, 5);
}

}  // namespace
}  // namespace unitwintest
