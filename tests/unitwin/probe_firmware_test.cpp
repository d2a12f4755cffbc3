// The probe firmware's own commands against the emulated probe: the version
// block and its revision branches, the image queries, the extended-firmware
// probe, the reset line, the upgrade CRC and the programmer link.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_controls.h"
#include "kv/unitwin/probe_firmware.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

TEST_F(UsbCableTest, TheVersionBlockGivesTheRevisionAndABlockWithoutChecksumTheNewest) {
  struct Case {
    std::string_view block;
    std::uint16_t checksum;
    InterfaceRevision revision;
    std::string_view text;
  };
  // The last row has readable digits but not the 0x5A5A checksum, so its 5.02 is ignored and the
  // revision becomes 255.255 with the text XXX. It must stay last, because the failed read below
  // expects to find 255.
  const Case cases[] = {
      {"3.30", 0x5A5A, {3, 30}, "330"},
      {"4.17", 0x5A5A, {4, 17}, "417"},
      {"5.02", 0xFFFF, {255, 255}, "XXX"},
  };
  // Before the first check the version text is three blanks, not an empty string.
  EXPECT_EQ(interface_version_text().str(), "   ");
  for (const Case& c : cases) {
    probe.memory().put_version_block(kvemu::kVersionBlockAddress, c.block, c.checksum);
    Check_cable_version(kvemu::kVersionBlockAddress);
    EXPECT_EQ(interface_revision().major, c.revision.major) << c.block;
    EXPECT_EQ(interface_revision().minor, c.revision.minor) << c.block;
    EXPECT_EQ(interface_version_text().str(), c.text) << c.block;
  }
  // One request goes unanswered, so the next version check gets no block and must leave the
  // earlier revision alone.
  device->ignore_requests(1);
  Check_cable_version(kvemu::kVersionBlockAddress);
  EXPECT_EQ(interface_revision().major, 255) << "a failed read keeps the revision";
}

TEST_F(UsbCableTest, TheResetLatchAndTheBackgroundLineFollowTheFirmwareRevision) {
  struct Case {
    InterfaceRevision revision;
    std::vector<Bytes> clear_latch;
  };
  // At 3.30 the word at address 254 is read and then written twice: 0xFFFF goes out as 0xDFFF,
  // with bit 13 cleared, and then as 0xFFFF with the bit back. From 3.31 on the probe's own
  // command 7, 9 does the work.
  const Case cases[] = {
      {{3, 30}, {{4, 0, 254, 2}, {2, 0, 254, 0xDF, 0xFF}, {2, 0, 254, 0xFF, 0xFF}}},  // still the cable word
      {{3, 31}, {{7, 9}}},
      {{4, 0}, {{7, 9}}},
  };
  // With all bits set, the written words show that just the one bit changes.
  probe.memory().write_word(254, 0xFFFF);
  for (const Case& c : cases) {
    set_interface_revision(c.revision);
    // Empties the packet record, so that the comparison below sees nothing but the latch command.
    take_packets();
    clear_reset_flag();
    EXPECT_EQ(take_packets(), c.clear_latch) << int(c.revision.minor);
    drive_bgnd_low();
    // The background line uses the same packet at all three revisions, unlike the latch.
    EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 7, 0}})) << int(c.revision.minor);
  }
}

TEST_F(UsbCableTest, TheResetStateReadsTheLineAndClearsTheLatchItReports) {
  set_interface_revision({4, 17});
  struct Case {
    std::uint8_t supply;
    bool line_high, occurred;
    KVResetState state;
    std::vector<Bytes> packets;
  };
  // The packets show how far the query goes: supply, then line, then latch. In the second row the
  // latch is set too, but a low line ends the query before it is cleared.
  const Case cases[] = {
      {0x20, true, true, KVResetState::KVResetIsLow, {{7, 2}}},  // unpowered: the line is not read
      {0xA8, false, true, KVResetState::KVResetIsLow, {{7, 2}, {7, 6}}},
      {0xA8, true, false, KVResetState::KVResetIsHigh, {{7, 2}, {7, 6}}},
      {0xA8, true, true, KVResetState::KVResetOccured, {{7, 2}, {7, 6}, {7, 9}}},
  };
  for (const Case& c : cases) {
    probe.config().supply_reading = c.supply;
    probe.config().reset_line_high = c.line_high;
    probe.config().reset_occurred = c.occurred;
    EXPECT_EQ(read_reset_state(), c.state);
    EXPECT_EQ(take_packets(), c.packets);
  }
  // The last row set the flag, so finding it false proves that 7, 9 cleared it in the probe.
  EXPECT_FALSE(probe.config().reset_occurred);
}

TEST_F(UsbCableTest, ImageQueriesMapTheKindsAndRefuseImpossibleVersions) {
  probe.config().extended_firmware = true;
  // The table is keyed by image code, not by kind: kind 6 reads 512, which is stored under code 4.
  probe.config().image_versions = {{1, 10000}, {2, 417}, {4, 512}};
  EXPECT_EQ(read_firmware_image_version(4), 417u) << "kind 4 is image code 2";
  EXPECT_EQ(read_firmware_image_version(2), 417u);
  EXPECT_EQ(read_firmware_image_version(1), 0u) << "10000 is no version";
  EXPECT_EQ(read_firmware_image_version(6), 512u);
  take_packets();
  // This query maps the kinds differently from the one above, and it hands back the 10000 that the
  // other one turns into 0.
  EXPECT_EQ(get_firmware_image_info(2), 10000u) << "kind 2 is image code 1 here";
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 162, 1}}));
  // Code 1 has no text configured, and 255 with an empty name is the result for that.
  EXPECT_EQ(firmware_image_info().second_value, 255u);
  EXPECT_TRUE(firmware_image_info().text.empty());

  set_extended_firmware(true);
  read_interface_revision();
  EXPECT_EQ(interface_revision().major, 4);
  EXPECT_EQ(interface_revision().minor, 17);
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

TEST_F(UsbCableTest, AnImageTextGivesTheSecondValueAndTheNameAndABadOneTheVersionAlone) {
  probe.config().extended_firmware = true;
  struct Case {
    std::string text;
    std::uint32_t second;
    std::string name;
    std::uint16_t link;
  };
  // The text is a number, a comma and a name. The name is cut to eight characters, so "A LONGER
  // NAME" leaves "A LONGER", the blank included.
  const Case cases[] = {
      {"3,BOOT", 3, "BOOT", kHandshakeFull},
      {"7,", 7, "", kHandshakeFull},
      {"x", 255, "", kHandshakeFull},  // one byte more is no text
      {"12,A LONGER NAME", 12, "A LONGER", kHandshakeFull},
      {"ab,CD", 255, "", 0},  // not a number: the version alone, and the link counts as failed
  };
  for (const Case& c : cases) {
    // The link is made good again for each row, so a failure belongs to the row that caused it.
    set_HS_ERROR(kHandshakeFull);
    probe.config().image_texts[5] = c.text;
    // The version comes back as 0 in every row, even in the one whose text breaks the link.
    EXPECT_EQ(get_firmware_image_info(3), 0u) << c.text << ": image code 5 has no version";
    EXPECT_EQ(firmware_image_info().second_value, c.second) << c.text;
    EXPECT_EQ(firmware_image_info().text.str(), c.name) << c.text;
    EXPECT_EQ(HS_ERROR(), c.link) << c.text;
  }
}

TEST_F(UsbCableTest, TheExtendedFirmwareQueryLeavesTheLinkAsItWas) {
  EXPECT_FALSE(detect_extended_firmware()) << "the probe does not answer 162";
  // The unanswered request would leave the link failed; the query puts the earlier state back, so
  // asking an older probe does no harm to later commands.
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
  probe.config().extended_firmware = true;
  EXPECT_TRUE(detect_extended_firmware());
  EXPECT_EQ(probe_bytes_available(), 0) << "both words taken";
  // The probe could answer now, but with the link already failed the query says no and leaves the
  // 0 in place.
  set_HS_ERROR(0);
  EXPECT_FALSE(detect_extended_firmware());
  EXPECT_EQ(HS_ERROR(), 0) << "a failed link does not come back good";
}

TEST_F(UsbCableTest, TheUniversalProbeMovesTheUpgradeSubCodesBy128) {
  probe.config().command_offset = 128;
  EXPECT_EQ(probe_command_offset(), 128u);
  EXPECT_EQ(get_upgrade_crc8(), 0x5C);
  switch_to_updated_firmware();
  // Taking off the offset gives the plain sub-codes: 149 - 128 = 21 for the CRC and 144 - 128 = 16
  // for the switch. The offset query itself adds no packet.
  EXPECT_EQ(take_packets(), (std::vector<Bytes>{{7, 149}, {7, 144}}));
  EXPECT_TRUE(probe.observed().switched_firmware);
  SET_TARGET_TYPE(8);
  EXPECT_EQ(probe.observed().target_type, 8);
  EXPECT_FALSE(probe_query_flag());
  probe.config().probe_flag = 1;
  EXPECT_TRUE(probe_query_flag());
}

TEST_F(ProgrammerCableTest, TheProgrammerStartsItsLinkAndRefusesTheFirmwareSwitchBelow4) {
  kv::testing::CapturingLogSink log;
  HALBERDPRO_INITIALIZATION();
  EXPECT_TRUE(probe.observed().programmer_link_started);
  // The revision is lowered after the link has started, so the refusal below comes from the
  // version alone.
  set_interface_revision({3, 30});
  switch_to_updated_firmware();
  EXPECT_TRUE(logged(log.lines(), "Unsupported by Firmware."));
  EXPECT_EQ(probe_command_offset(), 0u);
  const auto exchanges = take_exchanges();
  // The one exchange is the 7, 48 of the initialisation; the refused switch sent nothing.
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].packet, (Bytes{7, 48}));
  EXPECT_FALSE(read_supply_reading()) << "no supply reading: not a 5 V one";
  // A missing supply reading does not count as an unpowered target; it means only that the supply
  // is unknown.
  EXPECT_FALSE(target_known_unpowered());
}

}  // namespace
}  // namespace unitwintest
