// The programming pipeline over a memory target whose classic program
// routine copies its buffer into flash: random images under random blocking
// masks, boundary masks and buffer sizes end with the image in the module
// and every other byte as it was, with no block longer than the buffer;
// then the rules one by one (gap and block fills, parts, test values, an
// unreadable fill byte) and the PB/PW/PR commands with their errors.
#include <gtest/gtest.h>

#include <random>

#include "program_fixture.h"

namespace {

using namespace prog_program_test;
using PipelineTest = ProgramFixture;

// Drives PM, PB, PW and PR through the pipeline and judges them by what reaches the memory target.
// Most tests set a layout, add image bytes, close the image and run one command, then compare the
// recorded blocks and the flash bytes with expected values. Untouched flash reads as a marker
// value computed from its address, so a stray write shows up as a difference. Tests that loop over
// layouts or lines configure again in each pass, because module, image and target would otherwise
// carry over.
TEST_F(PipelineTest, RandomImagesLandInTheModuleAndNowhereElse) {
  // The fixed seed gives the same images on each run, so a failing combination can be repeated.
  std::mt19937 random(54);
  const std::int32_t masks[] = {-1, 0x1, 0xFF, 0x1FF, 0xFFF};
  // 0x258 and 0x300 are not powers of two, so blocks and buffers do not always line up.
  const std::uint32_t buffers[] = {0x100, 0x258, 0x300, 0x400, 0x1000};
  const std::uint32_t boundaries[] = {0, 0x7FF, 0x1FFF};
  int runs = 0;
  for (std::int32_t mask : masks) {
    // With mask 0xFFF the block is 0x1000 bytes: 0x100 and 0x400 divide it, but 0x258 and 0x300
    // leave a rest and are skipped.
    for (std::uint32_t buffer : buffers) {
      // A classic module refuses a buffer that block sizes do not fill whole.
      if (mask >= 0 && buffer < std::uint32_t(mask) + 1 && (std::uint32_t(mask) + 1) % buffer != 0) continue;
      for (std::uint32_t boundary : boundaries) {
        Layout layout;
        layout.block_mask = mask;
        layout.buffer_size = buffer;
        layout.boundary_mask = boundary;
        // Alternating the start makes half the runs use a module address that differs from the
        // offset in the module.
        layout.module_start = (runs % 2) ? 0x8000 : 0x0;
        configure(layout);
        const std::uint32_t base = layout.base;
        // Runs of bytes, some reaching out of the module on either side.
        for (int run_index = 0; run_index < 12; ++run_index) {
          // Starts range from 0x80 bytes below the module to 0x7F bytes past its end, so both
          // edges are crossed.
          const std::uint32_t start = base - 0x80 + random() % (layout.size + 0x100);
          const std::uint32_t length = 1 + random() % 0x500;
          // Where runs overlap, the byte added first stays, which keeps the engine's image and the
          // expected map equal.
          for (std::uint32_t i = 0; i < length; ++i)
            if (!image.count(start + i)) add(start + i, static_cast<std::uint8_t>(random()));
        }
        load_image();
        ASSERT_EQ(run("PM"), 0) << ::testing::PrintToString(sandbox.host.output());
        const std::string where = "mask " + std::to_string(mask) + " buffer " + std::to_string(buffer) +
                                  " boundary " + std::to_string(boundary);
        // The end is exclusive, so a block may finish exactly at the module's end.
        for (const auto& block : target.programmed) {
          ASSERT_LE(block.count, buffer) << where;
          ASSERT_GE(block.address, layout.module_start) << where;
          ASSERT_LE(block.address + block.count, layout.module_start + layout.size) << where;
        }
        // Checked apart from the block lengths, since an upload could pass the end of the buffer
        // even when the programmed count fits.
        for (const auto& write : target.ram_writes) {
          ASSERT_GE(write.address, kBuffer) << where;
          ASSERT_LE(write.address + write.count, kBuffer + buffer) << where << ": the RAM buffer overran";
        }
        for (std::uint32_t user = base - 0x100; user < base + layout.size + 0x100; ++user) {
          const std::uint32_t m = module_address(user);
          const bool inside = user >= base && user < base + layout.size;
          // Image bytes outside the module are expected to be dropped, so their addresses must
          // still show the marker. The scan covers 0x100 bytes on either side.
          const std::uint8_t expected =
              inside && image.count(user) ? image[user] : FlashMemoryTarget::canary(m);
          ASSERT_EQ(target.byte(m), expected) << where << " user address " << std::hex << user;
        }
        ++runs;
      }
    }
  }
  // Guards against the skip rule emptying the loops: 25 mask and buffer pairs less 2 skipped,
  // times 3 boundaries, make 69 runs.
  EXPECT_GT(runs, 30);
}

TEST_F(PipelineTest, AByteInABlockIsHandedOverWithTheWholeBlockAroundIt) {
  Layout layout;
  // With base and module start both 0, user and module addresses are the same in the checks below.
  layout.base = 0;
  layout.block_mask = 0xFF;
  configure(layout);
  add(0x105, 0xAB);
  load_image();
  ASSERT_EQ(run("PM"), 0);
  // Clearing the low eight bits of 0x105 gives the block start 0x100, and the mask plus one gives
  // its length of 0x100.
  ASSERT_EQ(target.programmed.size(), 1u);
  EXPECT_EQ(target.programmed[0].address, 0x100u);
  EXPECT_EQ(target.programmed[0].count, 0x100u);
  EXPECT_EQ(target.byte(0x105), 0xAB);
  EXPECT_EQ(target.byte(0x104), FlashMemoryTarget::canary(0x104)) << "the pre-fill holds the device's bytes";
}

TEST_F(PipelineTest, ABlockLongerThanTheBufferIsCutIntoPartsOfAtMostTheBuffer) {
  struct Case {
    std::int32_t mask;
    std::uint32_t buffer;
    std::vector<std::uint32_t> parts;
  };
  // Mask 0x1FF means 0x200 bytes, which a buffer of 0x100 takes in two parts and one of 0x200 in a
  // single part.
  const Case cases[] = {
      {0x1FF, 0x100, {0x100, 0x100}},
      {0x1FF, 0x200, {0x200}},
      // 600 bytes with a buffer of 256: two parts of 300 would overrun it.
      {-1, 0x100, {0x100, 0x100, 0x58}},
  };
  for (const Case& c : cases) {
    Layout layout;
    layout.base = 0;
    layout.block_mask = c.mask;
    layout.buffer_size = c.buffer;
    configure(layout);
    // The data starts at 0x200, a multiple of the largest block here, so one full block is filled
    // and no neighbour is touched.
    const std::uint32_t count = c.mask >= 0 ? std::uint32_t(c.mask) + 1 : 600;
    // Without a blocking mask the pipeline closes at the buffer size, so feed the blocks directly.
    for (std::uint32_t i = 0; i < count; ++i) add(0x200 + i, static_cast<std::uint8_t>(i));
    load_image();
    ASSERT_EQ(run("PM"), 0);
    std::vector<std::uint32_t> parts;
    for (const auto& block : target.programmed) parts.push_back(block.count);
    EXPECT_EQ(parts, c.parts) << c.mask << " " << c.buffer;
  }
}

TEST_F(PipelineTest, ABufferSizeOfZeroProgramsNothing) {
  Layout layout;
  layout.buffer_size = 0;
  configure(layout);
  add(layout.base, 1);
  load_image();
  EXPECT_EQ(run("PM"), program::kProgrammingFailed);
  EXPECT_TRUE(target.programmed.empty());
}

TEST_F(PipelineTest, AFillByteTheDeviceCannotGiveStopsTheCommand) {
  Layout layout;
  layout.base = 0;
  layout.block_mask = 0xFF;
  configure(layout);
  // This address is not in the image but shares the block 0x100 to 0x1FF with 0x105, so the
  // pre-fill has to read it from the device.
  target.unreadable[0x101] = true;
  add(0x105, 0xAB);
  load_image();
  EXPECT_EQ(run("PM"), program::kProgrammingFailed);
  EXPECT_TRUE(target.programmed.empty()) << "nothing is programmed over the unread byte";
}

TEST_F(PipelineTest, WithoutAnImagePmStopsWith5) {
  // The fixture configures a module but does not mark object data as present.
  EXPECT_EQ(run("PM"), 5);
  EXPECT_EQ(current_command(), kSS);
}

TEST_F(PipelineTest, PreservedBytesAreSkippedAndAllPreservedIsOnlyAWarning) {
  // Preserved ranges are module addresses with an inclusive end: user address 0x10010 is module
  // address 0x10 and falls inside.
  loaded_algorithm().options.preserve_ranges.push_back({0x10, 0x1F, {}, false});
  add(0x10010, 0x55);
  load_image();
  EXPECT_EQ(run("PM"), 0) << "the warning ends PM without an error";
  EXPECT_TRUE(target.programmed.empty());
  // The image now holds both bytes. 0x10020 lies just past the range and is programmed, while
  // 0x10010 is still left out.
  add(0x10020, 0x66);
  load_image();
  EXPECT_EQ(run("PM"), 0);
  EXPECT_EQ(target.byte(0x10), FlashMemoryTarget::canary(0x10));
  EXPECT_EQ(target.byte(0x20), 0x66);
}

TEST_F(PipelineTest, PbAndPwProgramTheirValuesAndRefuseWhatDoesNotFit) {
  struct Case {
    std::string line;
    std::int32_t code;
    std::map<std::uint32_t, std::uint8_t> bytes;
  };
  // Words go in low byte first, so BEEF at 10002 leaves EF at 2 and BE at 3. Text that is no
  // number ends the list without an error once values were read, and values past the module's end
  // are dropped. A bad or too wide first value gives 39, an odd word address 22, a start outside
  // the module 19.
  const Case cases[] = {
      {"PB 10000 12 34 XYZ", 0, {{0x0, 0x12}, {0x1, 0x34}}},
      {"PB 10000 1234", 39, {}},
      {"PW 10002 BEEF", 0, {{0x2, 0xEF}, {0x3, 0xBE}}},
      {"PW 10002 12345", 39, {}},
      {"PW 10001 1234", 22, {}},
      {"PB 14000 12", 19, {}},
      {"PB FFFF 12", 19, {}},
      {"PB 13FFF 12 34", 0, {{0x3FFF, 0x12}}},
      {"PW 13FFE 1234 5678", 0, {{0x3FFE, 0x34}, {0x3FFF, 0x12}}},
      {"PB 1G000 12", 39, {}},
  };
  for (const Case& c : cases) {
    // Renews the target for each row, so bytes of the row before cannot satisfy the checks. PB and
    // PW take their values from the line and need no image.
    configure(Layout{});
    EXPECT_EQ(run(c.line), c.code) << c.line;
    for (const auto& [address, value] : c.bytes) EXPECT_EQ(target.byte(address), value) << c.line;
    if (c.bytes.empty()) {
      EXPECT_TRUE(target.programmed.empty()) << c.line;
    }
  }
}

TEST_F(PipelineTest, PrChecksItsRangeAndProgramsOnlyInsideIt) {
  // The image reaches beyond both ends of the range used below, so the neighbours stay untouched
  // because of PR's limits and not for lack of data.
  for (std::uint32_t i = 0; i < 0x40; ++i) add(0x10000 + i, 0xA0);
  load_image();
  // A start below the module gives 6. An end before the start, or past the last address 13FFF,
  // gives 7.
  EXPECT_EQ(run("PR FFFF 10010"), 6);
  EXPECT_EQ(run("PR 10010 1000F"), 7);
  EXPECT_EQ(run("PR 10010 14000"), 7);
  ASSERT_EQ(run("PR 10010 1001F"), 0);
  EXPECT_EQ(target.byte(0x0F), FlashMemoryTarget::canary(0x0F));
  EXPECT_EQ(target.byte(0x10), 0xA0);
  EXPECT_EQ(target.byte(0x1F), 0xA0);
  EXPECT_EQ(target.byte(0x20), FlashMemoryTarget::canary(0x20));
}

}  // namespace
