// The blank-check and erase commands on a classic module over a memory
// target: address checks, preserved ranges around an erase (also when the
// reload after it fails), the mapping of ranges onto sectors with the
// protection check, and the access-control confirmation.
#include <gtest/gtest.h>

#include "kv/arm/arm_core_model.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/program/erase_commands.h"
#include "program_fixture.h"
#include "scripted_host.h"

namespace {

using namespace prog_program_test;
using EraseTest = ProgramFixture;
using kv::prog::algo::FlashBlock;

// Takes module addresses, which start at 0, whereas the command lines use user addresses from
// 0x10000 up.
void fill(FlashMemoryTarget& target, std::uint32_t from, std::uint32_t count, std::uint8_t value) {
  for (std::uint32_t i = 0; i < count; ++i) target.store(from + i, value);
}

// A start outside the module gives 6, and an end outside it or below the start gives 7. ER and EW
// also want even addresses: an odd start gives 28, an odd end 29. EB works on single bytes, so its
// odd end 10003 passes, and an address that is no number gives 39.
TEST_F(EraseTest, AddressChecksOfTheRangeCommands) {
  struct Case {
    std::string line;
    std::int32_t code;
  };
  // The module: user addresses 10000-13FFF.
  const Case cases[] = {
      {"BR FFFF 10010", 6},   {"BR 14000 14001", 6},  {"BR 10010 1000F", 7},  {"BR 10000 14000", 7},
      {"ER 10001 10FFE", 28}, {"ER 10000 10FFF", 29}, {"EW 10001 10002", 28}, {"EW 10000 10003", 29},
      {"EB 10000 10003", 0},  {"BR 10000 X", 39},
  };
  for (const Case& c : cases) {
    // Each case gets a newly configured module and blank flash, so no case depends on what an
    // earlier erase did.
    configure(Layout{});
    fill(target, 0, 0x4000, 0xFF);
    EXPECT_EQ(run(c.line), c.code) << c.line;
  }
  // Leaves a hole at module addresses 0x1000-0x1FFF. User address 11000 starts in the hole (6) and
  // 11010 ends in it (7); the range 10000-12010 has both ends in memory but spans the hole, which
  // also gives 7.
  loaded_algorithm().options.address_ranges = {{0x0, 0xFFF}, {0x2000, 0x3FFF}};
  EXPECT_EQ(run("EB 11000 11010"), 6);
  EXPECT_EQ(run("EB 10000 11010"), 7);
  EXPECT_EQ(run("EB 10000 12010"), 7);
  EXPECT_TRUE(shown("Erase range is not contiguous memory."));
}

TEST_F(EraseTest, BlankChecksReportTheFirstByteNotErasedAtItsUserAddress) {
  fill(target, 0, 0x4000, 0xFF);
  EXPECT_EQ(run("BM"), 0);
  EXPECT_TRUE(shown("Erased."));
  // Module address 0x123 is user address 0x10123, the one the message has to name.
  target.store(0x123, 0x5A);
  EXPECT_EQ(run("BR 10100 10200"), 27);
  EXPECT_TRUE(shown("Module byte not erased at address $00010123 byte is $5A."));
  // Starting one byte after the programmed one passes, so the check does not look in front of its
  // range.
  EXPECT_EQ(run("BR 10124 10200"), 0);
}

TEST_F(EraseTest, EnErasesOnlyWhatIsNotBlank) {
  fill(target, 0, 0x4000, 0xFF);
  EXPECT_EQ(run("EN"), 0);
  EXPECT_TRUE(target.erased.empty()) << "a blank module is left alone";
  target.store(0x10, 0);
  EXPECT_EQ(run("EN"), 0) << "the quiet blank check reports and goes on";
  EXPECT_TRUE(shown("Module byte not erased at address $00010010"));
  ASSERT_EQ(target.erased.size(), 1u);
  EXPECT_EQ(target.byte(0x10), 0xFF);
}

// The ranges are in module addresses. The first holds canary bytes and must come back after the
// erase; the second is filled with 0xFF beforehand, so there is nothing in it to save.
TEST_F(EraseTest, EmKeepsPreservedDataAndSkipsRangesThatAreErased) {
  auto& ranges = loaded_algorithm().options.preserve_ranges;
  ranges.push_back({0x100, 0x10F, {}, false});
  ranges.push_back({0x200, 0x20F, {}, false});
  fill(target, 0x200, 0x10, 0xFF);
  EXPECT_EQ(run("EM"), 0) << ::testing::PrintToString(sandbox.host.output());
  for (std::uint32_t a = 0x100; a <= 0x10F; ++a) EXPECT_EQ(target.byte(a), FlashMemoryTarget::canary(a));
  // The bytes on both sides of the range stay erased, which shows that the write-back covers
  // 0x100-0x10F and no more.
  EXPECT_EQ(target.byte(0xFF), 0xFF);
  EXPECT_EQ(target.byte(0x110), 0xFF);
  EXPECT_TRUE(shown("Preserving data range $00010100-$0001010F before erase ... "));
  EXPECT_TRUE(shown("Re-programming preserved data range $00010100-$0001010F ..."));
  EXPECT_FALSE(shown("$00010200-$0001020F")) << "an erased range is neither saved aloud nor written back";
  // A single write means that the blank second range caused none.
  ASSERT_EQ(target.programmed.size(), 1u);
  EXPECT_FALSE(kv::prog::program::preserved_data_pending());

  configure(Layout{});
  loaded_algorithm().options.preserve_ranges.push_back({0x100, 0x10F, {}, false});
  EXPECT_EQ(run("EB 10000 13FFF"), 0);
  EXPECT_EQ(target.byte(0x100), 0xFF) << "EB saves nothing";
  EXPECT_TRUE(target.programmed.empty());
}

TEST_F(EraseTest, PreservedDataSurvivesAFailedReloadAndGoesBackAfterTheNextLoad) {
  loaded_algorithm().options.preserve_ranges.push_back({0x100, 0x103, {}, false});
  // Makes EM load the algorithm again after erasing; the missing file below lets that load fail
  // between the erase and the write-back.
  loaded_algorithm().options.always_reset_on_erase = true;
  loaded_algorithm().file_name = "/nonexistent/module.arp";
  EXPECT_NE(run("EM"), 0);
  EXPECT_EQ(target.byte(0x100), 0xFF) << "the erase happened";
  EXPECT_TRUE(kv::prog::program::preserved_data_pending());
  EXPECT_TRUE(shown("Preserved data is kept"));

  // A new CM of the same module: the data the erase saved goes back, not the erased flash.
  configure(Layout{});
  loaded_algorithm().options.preserve_ranges.push_back({0x100, 0x103, {}, false});
  // The call below does not come from a command line, so the error code and any abort requests of
  // the failed EM are cleared by hand first.
  set_programming_error_code(0);
  clear_abort_requests();
  kv::prog::program::reprogram_pending_data();
  for (std::uint32_t a = 0x100; a <= 0x103; ++a) EXPECT_EQ(target.byte(a), FlashMemoryTarget::canary(a));
  EXPECT_FALSE(kv::prog::program::preserved_data_pending());
}

TEST_F(EraseTest, RangesMapOntoWholeSectorsInModuleAddresses) {
  struct Case {
    std::uint32_t base;
    FlashBlock range;
    std::vector<FlashBlock> sectors;
  };
  // A range grows to the borders of the sectors it touches, and neighbouring sectors come out as
  // one entry: 0x1000-0x2FFE touches two and gives 0x1000-0x2FFF, while 0x1800-0x1900 lies inside
  // one and gives 0x1000-0x1FFF. With base 0x10000 the base is subtracted first, so 0x11000
  // becomes 0x1000.
  const Case cases[] = {
      {0x0, {0, 0x1000, 0x2FFE}, {{0, 0x1000, 0x2FFF}}},
      {0x0, {0, 0x1800, 0x1900}, {{0, 0x1000, 0x1FFF}}},
      {0x0, {0, 0x0, 0x3FFF}, {{0, 0x0, 0x3FFF}}},
      // Another base: the same sectors from user addresses 0x10000 up.
      {0x10000, {0, 0x11000, 0x12FFE}, {{0, 0x1000, 0x2FFF}}},
  };
  for (const Case& c : cases) {
    Layout layout;
    layout.base = c.base;
    configure(layout);
    kv::prog::algo::flash_sectors() = {
        {0, 0x0, 0xFFF}, {0, 0x1000, 0x1FFF}, {0, 0x2000, 0x2FFF}, {0, 0x3000, 0x3FFF}};
    kv::prog::algo::erase_ranges() = {c.range};
    EXPECT_TRUE(kv::prog::program::map_ranges_to_sectors());
    EXPECT_EQ(kv::prog::algo::sector_erase_list(), c.sectors) << std::hex << c.range.start;
  }
  // Sectors and base are still those of the last case. The range touches sectors 0x1000 and
  // 0x2000, and the protection of the second refuses the whole request: the list stays empty even
  // for the unprotected first sector.
  kv::prog::algo::protected_blocks() = {{0, 0x2000, 0x2FFF}};
  kv::prog::algo::erase_ranges() = {{0, 0x11000, 0x12FFE}};
  EXPECT_FALSE(kv::prog::program::map_ranges_to_sectors());
  EXPECT_TRUE(kv::prog::algo::sector_erase_list().empty());
  EXPECT_TRUE(shown("ERROR: Flash Protection enabled. 00002000-00002FFF"));
  // These lists are reached through library functions and not owned by the fixture, so the test
  // empties them for the next one.
  kv::prog::algo::protected_blocks().clear();
  kv::prog::algo::flash_sectors().clear();
}

TEST_F(EraseTest, OnADeviceWithAccessControlPmWritesNothingIntoAProtectedSector) {
  kv::arm::arm_device_settings().memory_protection = kv::arm::memory_protection_Norvid_FAC;
  kv::prog::algo::flash_sectors() = {{0, 0x0, 0x1FFF}, {0, 0x2000, 0x3FFF}};
  kv::prog::algo::protected_blocks() = {{0, 0x2000, 0x3FFF}};
  // User address 0x10010 is module address 0x10, in the open first sector. The byte added later at
  // 0x12010 lands at 0x2010 in the protected second one and turns the same PM into error 18.
  add(0x10010, 1);
  load_image();
  EXPECT_EQ(run("PM"), 0) << "the image misses the protected sector";
  add(0x12010, 2);
  load_image();
  EXPECT_EQ(run("PM"), 18);
  EXPECT_TRUE(shown("ERROR: Flash Protection enabled. 00002000-00003FFF"));
  // The canary is still there, so the refusal came before a write to this byte.
  EXPECT_EQ(target.byte(0x2010), FlashMemoryTarget::canary(0x2010));
  kv::arm::arm_device_settings().memory_protection = kv::arm::memory_protection_unsupported;
  kv::prog::algo::flash_sectors().clear();
  kv::prog::algo::protected_blocks().clear();
}

class FacEraseTest : public EraseTest {
 protected:
  void SetUp() override {
    // The base setup runs first because the lines after it change the options of the module it
    // prepared.
    EraseTest::SetUp();
    loaded_algorithm().options.do_mass_erase_and_reset = true;
    kv::prog::algo::inaccessible_blocks() = {{kv::prog::algo::kFlashAccessControlled, 0x0, 0x3FF}};
  }
  void TearDown() override { kv::prog::algo::inaccessible_blocks().clear(); }
};

TEST_F(FacEraseTest, AMassEraseOverAccessControlNeedsAYesFromALiveUser) {
  // No scripted host is attached yet, so the question gets no reply and EM ends with 1, as it does
  // for the refusal below.
  EXPECT_EQ(run("EM"), 1) << "no user to answer is no consent";
  EXPECT_TRUE(shown("Erase cancelled by user."));
  hostlink_test::ScriptedHost user(sandbox.host);
  // The reply is queued before EM runs, since the command asks and reads the answer within the
  // same call.
  user.answer(hostlink_test::be16(128));
  EXPECT_EQ(run("EM"), 1);
  ASSERT_EQ(user.requests().size(), 1u);
  EXPECT_NE(std::string(user.requests()[0].begin(), user.requests()[0].end())
                .find("WARNING: All information on this device will be erased."),
            std::string::npos);
  // Holds for both refused attempts: neither the unanswered nor the declined one erased anything.
  EXPECT_TRUE(target.erased.empty());

  // A yes goes on to the mass erase, which this target without a probe link cannot do.
  user.answer(hostlink_test::be16(64));
  // The code differs from the 1 of a refusal, which shows that the answer 64 passed the question
  // and the erase itself failed.
  EXPECT_EQ(run("EM"), kv::prog::program::kEraseFailed);
  EXPECT_TRUE(shown("Module could not be erased."));
}

}  // namespace
