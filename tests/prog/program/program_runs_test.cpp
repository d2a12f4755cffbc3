// Runs of image bytes fed at once must leave the pipeline with the blocks
// that feeding them byte by byte leaves: the same user addresses, lengths
// and bytes, fills included, and the same error. Each case is a layout (block
// masks, buffer size, boundary mask, module ranges, preserved ranges, test
// values, the command's range) and runs of random bytes that start unaligned,
// leave gaps, meet and reach out of the module.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kv/kvdialogs.h"
#include "program_fixture.h"

namespace {

using namespace prog_program_test;
using program::ProgrammingState;
using RunsTest = ProgramFixture;

struct ImageRun {
  std::int64_t offset;  // from the module's base address
  std::uint32_t length;
};

struct Case {
  const char* name;
  Layout layout;
  std::vector<ImageRun> runs;
  std::function<void(LoadedAlgorithm&)> adjust = [](LoadedAlgorithm&) {};
  bool program_preserved = false;
  // The command's range as offsets from the base address; the whole module when equal.
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  bool stops = false;
};

Layout with(std::int32_t mask, std::uint32_t buffer, std::uint32_t boundary = 0, std::uint32_t start = 0) {
  Layout layout;
  layout.block_mask = mask;
  layout.buffer_size = buffer;
  layout.boundary_mask = boundary;
  layout.module_start = start;
  return layout;
}

test_value_record test_value(std::int32_t address, std::int32_t answer) {
  test_value_record entry{};
  entry.kind = comptypeByte;
  entry.address = address;
  entry.mask = 0;
  entry.value = 0;
  entry.buttons = static_cast<std::uint16_t>(1u << kv::hostlink::mbOK);
  entry.answer = answer;
  return entry;
}

struct Outcome {
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blocks;
  bool error = false;
  bool operator==(const Outcome&) const = default;
};

class Feeder {
 public:
  Feeder(const Case& c, std::uint32_t base, std::uint32_t size) : case_(c), base_(base), size_(size) {
    std::mt19937 random(7);
    for (const ImageRun& image_run : c.runs) {
      std::vector<std::uint8_t> bytes(image_run.length);
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
      bytes_.push_back(std::move(bytes));
    }
  }

  Outcome feed(bool as_runs) const {
    ProgrammingState& state = programming_state();
    state.blocks.clear();
    state.error = false;
    state.current_address = base_;
    program::reset_buffer_state();
    state.range_low = base_ + case_.low;
    state.range_high = case_.high > case_.low ? base_ + case_.high : base_ + size_ - 1;
    state.program_preserved = case_.program_preserved;
    for (std::size_t i = 0; i < case_.runs.size() && !state.error; ++i) {
      const auto address = static_cast<std::uint32_t>(base_ + case_.runs[i].offset);
      if (as_runs) {
        program::feed_program_bytes(address, bytes_[i]);
        continue;
      }
      state.current_address = address;
      for (std::size_t j = 0; j < bytes_[i].size() && !state.error; ++j)
        program::feed_program_byte(bytes_[i][j]);
    }
    if (!state.error) program::flush_program_buffer();
    Outcome outcome{{}, state.error};
    for (const program::ProgramBlock& block : state.blocks)
      outcome.blocks.push_back({block.user_address, block.data});
    state.blocks.clear();
    return outcome;
  }

  bool taken(std::uint32_t user) const {
    const ProgrammingState& state = programming_state();
    return user >= state.range_low && user <= state.range_high && program::in_module(user) &&
           (case_.program_preserved || !program::in_preserved_range(user));
  }

  // The value a run gave the user address, if any (the last run wins).
  std::optional<std::uint8_t> image_byte(std::uint32_t user) const {
    std::optional<std::uint8_t> value;
    for (std::size_t i = 0; i < case_.runs.size(); ++i) {
      const std::int64_t at = std::int64_t{user} - base_ - case_.runs[i].offset;
      if (at >= 0 && at < case_.runs[i].length) value = bytes_[i][static_cast<std::size_t>(at)];
    }
    return value;
  }

 private:
  const Case& case_;
  std::uint32_t base_;
  std::uint32_t size_;
  std::vector<std::vector<std::uint8_t>> bytes_;
};

TEST_F(RunsTest, RunsGiveTheBlocksOfTheBytesFedOneByOne) {
  const Case cases[] = {
      {"no mask, unaligned records that close at the buffer",
       with(-1, 0x400),
       {{3, 0x100}, {0x103, 0x100}, {0x203, 0x3FD}, {0x600, 0x21}, {0x700, 0x80}}},
      {"no mask, a buffer above the 8 KiB close", with(-1, 0x4000), {{1, 0x3000}}},
      {"gaps inside and across blocks of 256",
       with(0xFF, 0x100),
       {{0x05, 0x20}, {0x40, 0x10}, {0xF0, 0x30}, {0x250, 0x1}, {0x251, 0xFF}, {0x3FF, 0x2}}},
      {"blocks of 512 cut into parts of 256", with(0x1FF, 0x100), {{0x11, 0x500}, {0x800, 0x200}}},
      {"a pre-fill past 8 KiB", with(0x3FFF, 0x4000), {{0x2100, 0x1F00}}},
      {"a boundary every 2 KiB", with(-1, 0x1000, 0x7FF), {{0x7F0, 0x1020}, {0x2000, 0x801}}},
      {"a boundary every 2 KiB over blocks of 16", with(0xF, 0x1000, 0x7FF), {{0x7F3, 0x31}}},
      {"a module at another module address", with(0x3, 0x400, 0, 0x8000), {{2, 0x7FE}, {0x803, 0x5}}},
      {"bytes below and past the module, as of its neighbours",
       with(0x7, 0x400),
       {{-0x30, 0x60}, {0x3FF0, 0x40}}},
      {"two masks meeting inside a run",
       with(-1, 0x400),
       {{0x7F0, 0x40}, {0x17FD, 0x10}},
       [](LoadedAlgorithm& a) {
         a.options.blocking_masks = {{0xFF, 0x0, 0x7FF}, {0x3, 0x800, 0x17FF}};
       }},
      {"module ranges with a hole and an overlap",
       with(0xF, 0x400),
       {{0x0, 0x2000}},
       [](LoadedAlgorithm& a) {
         a.options.address_ranges = {{0x10, 0x3FF}, {0x200, 0x7FF}, {0x1003, 0x1FFF}};
       }},
      {"preserved ranges skipped",
       with(0xF, 0x400),
       {{0x0, 0x1000}},
       [](LoadedAlgorithm& a) {
         a.options.preserve_ranges.push_back({0x105, 0x10A, {}, false});
         a.options.preserve_ranges.push_back({0x800, 0x8FF, {}, false});
       }},
      {"preserved ranges programmed",
       with(0xF, 0x400),
       {{0x0, 0x1000}},
       [](LoadedAlgorithm& a) {
         a.options.preserve_ranges.push_back({0x105, 0x10A, {}, false});
       },
       true},
      {"the command's range", with(-1, 0x400), {{0x0, 0x1000}}, [](LoadedAlgorithm&) {}, false, 0x123, 0x876},
      {"a test value that only asks",
       with(-1, 0x400),
       {{0x0, 0x800}},
       [](LoadedAlgorithm& a) {
         a.options.test_values.push_back(test_value(0x345, kv::hostlink::mrCancel));
       }},
      {"a test value that stops",
       with(-1, 0x400),
       {{0x0, 0x800}},
       [](LoadedAlgorithm& a) { a.options.test_values.push_back(test_value(0x345, kv::hostlink::mrOk)); },
       false,
       0,
       0,
       true},
      {"single bytes, as moved records come",
       with(0x3, 0x100),
       {{0x1, 1}, {0x2, 1}, {0x3, 1}, {0x4, 1}, {0x9, 1}, {0x8, 1}, {0x100, 1}}},
  };
  for (const Case& c : cases) {
    configure(c.layout);
    c.adjust(loaded_algorithm());
    const Feeder feeder(c, c.layout.base, c.layout.size);
    const Outcome expected = feeder.feed(false);
    configure(c.layout);
    c.adjust(loaded_algorithm());
    const Outcome got = feeder.feed(true);
    EXPECT_EQ(expected.error, c.stops) << c.name;
    EXPECT_EQ(got.error, expected.error) << c.name;
    ASSERT_EQ(got.blocks.size(), expected.blocks.size()) << c.name;
    for (std::size_t i = 0; i < got.blocks.size(); ++i) {
      EXPECT_EQ(got.blocks[i].first, expected.blocks[i].first) << c.name << " block " << i;
      EXPECT_EQ(got.blocks[i].second, expected.blocks[i].second) << c.name << " block " << i;
    }
    // And the flash would end with the runs' own bytes wherever the command takes them: later blocks
    // program over the fills of earlier ones.
    std::map<std::uint32_t, std::uint8_t> flash;
    for (const auto& [user, data] : got.blocks)
      for (std::uint32_t i = 0; i < data.size(); ++i) flash[user + i] = data[i];
    for (const auto& [at, value] : flash) {
      const std::optional<std::uint8_t> b = feeder.image_byte(at);
      if (b && feeder.taken(at)) {
        ASSERT_EQ(value, *b) << c.name << " user address " << std::hex << at;
      }
    }
    if (c.stops) continue;
    for (const ImageRun& image_run : c.runs)
      for (std::uint32_t i = 0; i < image_run.length; ++i) {
        const auto at = static_cast<std::uint32_t>(c.layout.base + image_run.offset + i);
        if (feeder.taken(at)) {
          ASSERT_TRUE(flash.count(at)) << c.name << " dropped user address " << std::hex << at;
        }
      }
  }
}

TEST_F(RunsTest, AnUnalignedRunIsHandedOverInWholeBlocksOfTheDevicesBytes) {
  Layout layout = with(0xFF, 0x100);
  layout.base = 0;
  configure(layout);
  const Case c{"", layout, {{0x1F0, 0x20}}};
  const Feeder feeder(c, layout.base, layout.size);
  const Outcome got = feeder.feed(true);
  ASSERT_EQ(got.blocks.size(), 2u);
  EXPECT_EQ(got.blocks[0].first, 0x100u);
  EXPECT_EQ(got.blocks[1].first, 0x200u);
  for (const auto& [user, data] : got.blocks) {
    ASSERT_EQ(data.size(), 0x100u);
    for (std::uint32_t i = 0; i < data.size(); ++i) {
      const std::uint32_t at = user + i;
      const std::uint8_t expected =
          at >= 0x1F0 && at < 0x210 ? *feeder.image_byte(at) : FlashMemoryTarget::canary(at);
      ASSERT_EQ(data[i], expected) << std::hex << at;
    }
  }
}

}  // namespace
