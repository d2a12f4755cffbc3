// The probe contact against the emulated hardware of each kind: the
// revision it reads, what depends on it, the banner once per load, and a
// probe that does not answer.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/unitwin/revb_cable.h"
#include "kv/unitwin/sync_and_reset.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// Counts the lines that contain the text, not its occurrences: the comparison adds 0 or 1 per
// line, so a line with the text twice still counts once.
std::size_t count_logged(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

class UsbContactTest : public UsbCableTest {
 protected:
  void SetUp() override {
    // The universal probe moves two sub-codes up by 128.
    probe.config().command_offset = 128;
    // The offset is in place before the base set-up runs, so whatever that set-up sends already
    // meets the moved sub-codes.
    UsbCableTest::SetUp();
  }
};

TEST_F(UsbContactTest, TheRevisionDecidesTheFastBlocksAndTheSlowIo) {
  struct Case {
    std::string_view block;
    bool fast_blocks;
    bool slow_io;
  };
  // The rows sit on both sides of the limits: fast blocks begin between 3.19 and 3.20, and the
  // slow I/O holds from 4.00 to 4.03 and ends at 4.04.
  const Case cases[] = {
      {"3.19", false, false}, {"3.20", true, false}, {"3.30", true, false}, {"4.00", true, true},
      {"4.02", true, true},   {"4.03", true, true},  {"4.04", true, false}, {"5.10", true, false},
  };
  for (const Case& c : cases) {
    probe.memory().put_version_block(kvemu::kVersionBlockAddress, c.block, 0x5A5A);
    // The reset makes the library read the version block again; without it a row would be checked
    // against the revision of the row before.
    RESET_CABLE();
    // A good link holds the reload value, and a failed one holds 0.
    EXPECT_EQ(HS_ERROR(), handshake_reload()) << c.block;
    EXPECT_EQ(fast_block_capability(), c.fast_blocks) << c.block;
    EXPECT_EQ(slow_io(), c.slow_io) << c.block;
  }
}

TEST_F(UsbContactTest, InterfaceMajor3HasNoImageAndNoUpdateCheck) {
  probe.memory().put_version_block(kvemu::kVersionBlockAddress, "3.30", 0x5A5A);
  RESET_CABLE();
  EXPECT_TRUE(contact_findings().first_contact_done);
  // The contact itself succeeds at 3.30, so the zero here and the empty name mean that no image
  // was looked up, not that the probe failed.
  EXPECT_EQ(contact_findings().firmware_version_number, 0u);
  EXPECT_TRUE(contact_findings().firmware_image_name.empty());
}

TEST_F(UsbContactTest, TheBannerAndTheImageNamesComeOnceAndTheTargetSideIsPrepared) {
  RESET_CABLE();
  // The second reset repeats the contact in the same load; a banner printed per contact would make
  // the count below 2.
  RESET_CABLE();
  EXPECT_EQ(count_logged(sandbox.host.output(), "Kelvane Universal Probe detected - Flash Version 4.17"), 1u);
  EXPECT_EQ(contact_findings().firmware_image_name.str(), "kvuniversal.s19");
  // The number is major * 100 + minor: 4.17 gives 4 * 100 + 17 = 417.
  EXPECT_EQ(contact_findings().firmware_version_number, 417u);
  EXPECT_EQ(probe.observed().target_type, 8);
  ASSERT_TRUE(probe.observed().speed.has_value()) << "the speed goes out after the contact";
  EXPECT_FALSE(probe.observed().switched_firmware) << "the driver kit switches no firmware";
  EXPECT_EQ(interface_revision().major, 4);
}

TEST_F(UsbContactTest, AUniversalProbeMadeForAnotherArchitectureHasNoRevision) {
  // The profile changes first and the port is opened again after it, so the contact runs under the
  // ARM profile while the probe still uses the moved sub-codes.
  select_profile(kArmProfile);
  ASSERT_TRUE(open_cable_port(21));
  RESET_CABLE();
  EXPECT_EQ(contact_findings().firmware_version_number, 0u);
  EXPECT_EQ(interface_revision().major, 0);
  EXPECT_TRUE(fast_block_capability()) << "taken from the revision the probe gave";
}

TEST_F(UsbContactTest, AProbeThatDoesNotAnswerStaysFailedThroughTheForcedBackgroundMode) {
  // The count is far above one, so a repeated request inside the forced background mode goes
  // unanswered as well.
  device->ignore_requests(100);
  EXPECT_EQ(force_background_mode(), 0);
  EXPECT_EQ(HS_ERROR(), 0) << "the failed contact must not be erased";
  // The two results have opposite senses: 1 reports an error here, while 0 is the failed state of
  // the handshake value above.
  EXPECT_EQ(check_cable_error(), 1);
  EXPECT_TRUE(logged(sandbox.host.output(),
                     "Could not contact Kelvane Hardware Interface. Check Power and Connections."));
  EXPECT_FALSE(fast_block_capability());
  EXPECT_FALSE(contact_findings().first_contact_done) << "the banner waits for a contact that works";
}

TEST_F(ProgrammerCableTest, TheProgrammerGivesItsVersionTextAndStartsItsLink) {
  kvemu::sap::ProgrammerConfig config;
  config.firmware_version = "4.21";
  // The model takes its version text before the reset, because the contact made there reads it and
  // splits "4.21" into 4 and 21.
  programmer.set_config(config);
  RESET_CABLE();
  EXPECT_EQ(interface_revision().major, 4);
  EXPECT_EQ(interface_revision().minor, 21);
  EXPECT_TRUE(probe.observed().programmer_link_started);
  EXPECT_EQ(contact_findings().banner.str(), "Kelvane Halberd Programmer detected - Flash Version 4.21");
}

TEST_F(ProgrammerCableTest, AProgrammerWithoutAVersionTextReads999) {
  RESET_CABLE();
  // No version text was configured, so the revision becomes 9 and 99 and not the 0 of the
  // universal probe made for another architecture.
  EXPECT_EQ(interface_revision().major, 9);
  EXPECT_EQ(interface_revision().minor, 99);
}

TEST_F(RevBCableTest, TheCableWakesAndReadsItsVersionBlock) {
  kvemu::bdm::BdmProbe probe;
  probe.memory().put_version_block(0x8058, "4.02", 0x5A5A);
  cable.attach_probe(probe);
  RESET_CABLE();
  EXPECT_EQ(HS_ERROR(), handshake_reload());
  EXPECT_EQ(interface_revision().major, 4);
  // The minor part is read as a number, so the "02" of the block becomes 2.
  EXPECT_EQ(interface_revision().minor, 2);
  EXPECT_TRUE(slow_io()) << "4.0 to 4.3 keep the cable's pauses";
  EXPECT_EQ(contact_findings().banner.str(), "Kelvane BDM Cable Rev. C detected - Flash Version 4.02");
  EXPECT_EQ(probe.observed().target_type, 8);
}

}  // namespace
}  // namespace unitwintest
