// This library's probe firmware update on the emulated USB probe: when it
// updates and when not (equal versions, firmware family 3 or above, the
// force flag, two failed attempts), its progress steps without status
// lines, and the CRC-32 steps against zlib.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/update_block.h"
#include "kv/prog/programming_library.h"
#include "kv/prog/support/probe_firmware_update.h"
#include "kv/sap/sapinterface.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/usb/wdusb_decl.h"
#include "kvemu/framed_usb_device.h"
#include "kvemu/libusb_standin.h"
#include "kvemu/probe/probe_model.h"
#include "kvemu/probe/usb_probe.h"
#include "scripted_host.h"
#include "support_fixture.h"

namespace prog_support_test {
namespace {

// The stepped and blocked forms carry the raw CRC register, while zlib's crc32 inverts it on entry
// and on return. The test therefore starts each run at 0xFFFFFFFF and compares the inverted
// result. For length 0 no step runs, and ~0xFFFFFFFF = 0 is also zlib's value for empty input.
TEST(Crc32Steps, MatchZlibBytewiseAndBlockwise) {
  const std::string text = "Kelvane update block test pattern: 0123456789 abcdefghij ~!@#";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{7}, text.size()}) {
    SCOPED_TRACE(length);
    const std::uint32_t expected = static_cast<std::uint32_t>(::crc32(0, bytes, static_cast<uInt>(length)));
    std::uint32_t stepped = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) stepped = kv::prog::crc32_step(bytes[i], stepped);
    EXPECT_EQ(~stepped, expected);
    std::uint32_t blocked = 0xFFFFFFFF;
    // The register goes into the second call as the first one left it, so the split must not show
    // in the result. Length 7 splits into 3 and 4 bytes, and length 1 into 0 and 1, which also
    // covers an empty piece.
    kv::prog::crc32_block(bytes, length / 2, blocked);
    kv::prog::crc32_block(bytes + length / 2, length - length / 2, blocked);
    EXPECT_EQ(~blocked, expected) << "a block fed in two pieces";
  }
}

#ifdef KV_UPDATE_IMAGE

class ProgFirmwareUpdateTest : public SupportTest {
 protected:
  ProgFirmwareUpdateTest() {
    kv::registry::init_shared_probe_registry();
    kv::sap::set_discovery_address("127.0.0.1");
    kv::prog::assemble_programming_library();
    sandbox.host.set_javalink_connected(true);
    link.answer({0xFF});
    kv::probe::set_update_progress_callback([this](const std::string& text) { progress.push_back(text); });
  }
  // This body runs before the members are destroyed, so the emulated USB and the registry sandbox
  // still exist while the driver and the USB library close. The last two calls undo the
  // constructor's order: the library is finished before the registry it was assembled on.
  ~ProgFirmwareUpdateTest() override {
    kv::transport::close_port_driver();
    kv::usb::close_usb_library();
    kv::prog::finish_programming_library();
    kv::registry::finalize_shared_probe_registry();
  }

  // The probe runs 9.12 from its update block, its ROM holds 9.01; contacted.
  void contact_probe_with_912() {
    // A new model for each contact starts the program and erase counters at 0. The ASSERT lines
    // further down leave only this helper when they fail; the calling test goes on.
    probe = std::make_shared<kvemu::ProbeModel>();
    probe->firmware().put_original_firmware("9.01");
    probe->firmware().put_updated_firmware("9.12");
    usb.registry().plug(1, kvemu::make_usb_probe(probe));
    // The port list is dropped and rebuilt after the plug, so a list taken earlier, such as in a
    // previous round of a loop, does not hide the new probe.
    kv::transport::invalidate_port_list();
    kv::transport::refresh_port_list();
    ASSERT_TRUE(kv::transport::LOAD_PORT_DRIVER(21));
    kv::probe::RESET_CABLE();
    ASSERT_TRUE(kv::probe::hs_error_good());
  }
  // The same image is copied under whatever name is asked for, so tests vary the image's version
  // through the file name alone: tethra_arm.916 is newer than the probe's 9.12, tethra_arm.912
  // equals it.
  void place_image(const std::string& name) {
    const std::string path = folder.file(name);
    std::filesystem::copy_file(KV_UPDATE_IMAGE, path, std::filesystem::copy_options::overwrite_existing);
    // copy_file also copies the source's permissions, so the mode is set here and does not depend
    // on how the image was stored.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
  int programs() const { return probe->firmware().observed().programs; }
  // Progress notices of the update that reached the host (request 7/1, kind 1).
  int update_steps() const {
    int n = 0;
    for (const hostlink_test::Bytes& request : link.requests()) {
      const std::size_t body = 23;
      // The size test has to stay first, because it guards the indexing after it: with body at 23
      // the highest index read is 27, so a request needs at least 28 bytes to count. Each
      // comparison chain adds 0 or 1.
      n += request.size() > body + 4 && request[body + 1] == 7 && request[body + 3] == 1 &&
           request[body + 4] == 1;
    }
    return n;
  }

  kv::testing::RegistrySandbox registry;
  kvemu::LibusbStandin usb{folder.path()};
  std::shared_ptr<kvemu::ProbeModel> probe;
  hostlink_test::ScriptedHost link{sandbox.host};
  std::vector<std::string> progress;
};

TEST_F(ProgFirmwareUpdateTest, ANewerImageIsWrittenWithProgressStepsButNoStatusLines) {
  place_image("tethra_arm.916");
  contact_probe_with_912();
  kv::probe::check_probe_firmware_folders();
  EXPECT_TRUE(kv::probe::probe_update_performed());
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::updated);
  EXPECT_EQ(kv::probe::read_probe_firmware_version(), 916);
  EXPECT_EQ(programs(), 256 + 1) << "the blocks, then the key and the checksum in one write";
  EXPECT_GT(update_steps(), 256);
  EXPECT_GT(std::count(progress.begin(), progress.end(), "."), 256) << "one dot per step";
  EXPECT_FALSE(host_said("Updating Tethra Firmware ...")) << "the steps are not programming output";
  // After this reset the probe reports 916, the same as the image, so the second check clears the
  // performed flag and the program count stays at 257.
  kv::probe::RESET_CABLE();
  kv::probe::check_probe_firmware_folders();
  EXPECT_FALSE(kv::probe::probe_update_performed()) << "the probe now runs the newest image";
  EXPECT_EQ(programs(), 256 + 1) << "the blocks, then the key and the checksum in one write";
}

TEST_F(ProgFirmwareUpdateTest, NoUpdateForEqualVersionsOrAFirmwareFamilyOf3OrAbove) {
  struct Case {
    const char* name;
    const char* image;
    std::uint8_t family;
  };
  for (const Case& c : {Case{"equal versions", "tethra_arm.912", 0}, Case{"family 3", "tethra_arm.916", 3},
                        Case{"family 4", "tethra_arm.916", 4}}) {
    SCOPED_TRACE(c.name);
    // The folder lives through all three rounds, so both names are cleared to leave just this
    // round's image. remove_all does not fail on a name that is not there.
    std::filesystem::remove_all(folder.path() + "/tethra_arm.912");
    std::filesystem::remove_all(folder.path() + "/tethra_arm.916");
    place_image(c.image);
    contact_probe_with_912();
    // The family is set after the contact and before the check. Family 0 leaves the equal versions
    // as the one reason to refuse, while 3 and 4 are paired with the newer 916 so that the family
    // alone must stop the update.
    kv::probe::set_probe_firmware_family(c.family);
    kv::probe::check_probe_firmware_folders();
    EXPECT_EQ(kv::prog::reset_halberd_probe("9.12"), 0);
    EXPECT_EQ(programs(), 0);
    EXPECT_EQ(probe->firmware().observed().page_erases, 0);
    EXPECT_EQ(update_steps(), 0);
    // The driver is closed and the old probe unplugged so that the next round can plug its own
    // model at position 1 again.
    kv::transport::close_port_driver();
    usb.registry().unplug_all();
  }
}

TEST_F(ProgFirmwareUpdateTest, TheForceFlagUpdatesAProbeWhoseVersionEqualsTheNewestOnce) {
  place_image("tethra_arm.912");
  contact_probe_with_912();
  // With equal versions this check must program nothing; the 257 writes counted later are then due
  // to the force flag.
  kv::probe::check_probe_firmware_folders();
  ASSERT_EQ(programs(), 0);
  kv::probe::force_next_firmware_update();
  EXPECT_EQ(kv::prog::reset_halberd_probe("9.12"), 1);
  EXPECT_EQ(programs(), 256 + 1) << "the blocks, then the key and the checksum in one write";
  EXPECT_EQ(kv::prog::reset_halberd_probe("9.12"), 0) << "the flag holds for one update";
  EXPECT_EQ(programs(), 256 + 1) << "the blocks, then the key and the checksum in one write";
}

TEST_F(ProgFirmwareUpdateTest, TwoFailedAttemptsGiveUpForTheLibrarysLife) {
  place_image("tethra_arm.916");
  contact_probe_with_912();
  // The failing address is 0xF8000 + 6400 = 0xF9900. A single check uses up both attempts, as the
  // give-up flag is already set when it returns.
  probe->firmware().fail_program_at(0xF8000 + 64 * 100);
  kv::probe::check_probe_firmware_folders();
  EXPECT_TRUE(kv::probe::firmware_update_given_up());
  EXPECT_FALSE(kv::probe::hs_error_good());
  EXPECT_EQ(probe->firmware().running(), kvemu::RunningFirmware::original);
  // The probe is back on its ROM's 9.01, so the 916 image would still be due for an update. An
  // unchanged erase count shows that the library did not even begin one.
  const int erases = probe->firmware().observed().page_erases;
  EXPECT_EQ(kv::prog::reset_halberd_probe("9.01"), 0);
  EXPECT_EQ(probe->firmware().observed().page_erases, erases) << "no third attempt";
}

#endif

}  // namespace
}  // namespace prog_support_test
