// The instance of core 2 filled with the symbols, source files, lines and
// object blocks of the test firmware (symbols from arm-none-eabi-nm, blocks
// cut from the flat image), read back, cleared and loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "firmware_symbols.h"
#include "kv/current_core.h"
#include "kv/dbinfo/per_core.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

using testing::firmware_image;
using testing::firmware_symbols;
using testing::NmSymbol;

// Kinds outside T, D, B and R, in either case, fall to MAJOR_ATTR_NONE, but load() puts them like
// the rest. That is why the symbol count can later be compared with the full list.
std::uint8_t major_attribute_of(char kind) {
  switch (kind) {
    case 'T':
    case 't':
      return MAJOR_ATTR_FUNCTION;
    case 'D':
    case 'd':
    case 'B':
    case 'b':
    case 'R':
    case 'r':
      return MAJOR_ATTR_GLOBAL_VAR;
    default:
      return MAJOR_ATTR_NONE;
  }
}

// A sized symbol is visible over its bytes, any other from its address up.
std::pair<std::uint32_t, std::uint32_t> scope_of(const NmSymbol& s) {
  // The end is inclusive: address 0x100 with size 4 is visible from 0x100 to 0x103. Size 0 needs
  // its own branch, because the subtraction would otherwise put the end one below the start.
  return {s.address, s.size != 0 ? s.address + s.size - 1 : 0xFFFFFFFFu};
}

// Fills the instance of whichever core is selected. It returns void because a failing ASSERT_TRUE
// leaves the function with a plain return.
void load(const std::vector<NmSymbol>& symbols,
          const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& blocks) {
  set_debug_file_format(debug_file_format::ELFDWARF);
  for (const NmSymbol& s : symbols) {
    const auto [start, end] = scope_of(s);
    ASSERT_TRUE(PUT_DEBUG_SYMBOL(major_attribute_of(s.kind), 0, 0, nullptr, start, end,
                                 static_cast<std::int32_t>(s.address), {}, s.name, nullptr));
    // Has to follow its own PUT_DEBUG_SYMBOL directly, since the index entry is tied to whatever
    // symbol was put last.
    ASSERT_TRUE(PUT_DEBUG_ADDRESS(s.address, get_last_debug_symbol()));
    if (s.file.empty()) continue;
    // Many symbols name the same file. The test expects one record per name, numbered from 1 in
    // order of first arrival, so a repeated put has to hand back the existing number.
    const std::uint32_t file = PUT_DEBUG_FILE(s.file, true);
    ASSERT_NE(file, 0u);
    ASSERT_TRUE(PUT_DEBUG_LINE(s.address, file, s.line));
  }
  for (const auto& [address, bytes] : blocks) ASSERT_TRUE(PUT_OBJECT_RECORD(address, bytes));
}

// Joins the blocks in read-back order. Each block must start where the bytes so far end, so with
// 16-byte pieces the second one has to come at address 16; a gap, an overlap or a wrong order
// shows up as a differing address.
std::vector<std::uint8_t> rebuilt_image() {
  std::vector<std::uint8_t> image;
  rewind_object_records();
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, kMaxObjectBlockBytes> data{};
  while (next_object_record(address, length, data)) {
    EXPECT_EQ(address, image.size()) << "blocks follow each other in address order";
    // Only the first length bytes of the buffer belong to the block, and the last block of an
    // image may be shorter than the others.
    image.insert(image.end(), data.begin(), data.begin() + length);
  }
  return image;
}

using NamedAddresses = std::vector<std::pair<std::string, std::vector<std::int32_t>>>;

// The outer walk goes from name to name over higher, the inner one over same_name_next, so each
// name yields one entry with its addresses in chain order.
NamedAddresses symbol_chains() {
  NamedAddresses chains;
  for (const debug_symbol_record* main = get_symbol_list_head(); main != nullptr; main = main->higher) {
    chains.emplace_back(main->name, std::vector<std::int32_t>{});
    for (const debug_symbol_record* r = main; r != nullptr; r = r->same_name_next)
      chains.back().second.push_back(r->address);
  }
  return chains;
}

// Works out the chains without the database: sorted by name, then by width of scope with the
// narrowest first, and equal keys stay in arrival order, which std::multimap guarantees. Two
// unsized symbols at 0x10 and 0x40 span 0xFFFFFFEF and 0xFFFFFFBF, so the one at 0x40 comes first.
NamedAddresses expected_chains(const std::vector<NmSymbol>& arrivals) {
  std::multimap<std::pair<std::string, std::uint32_t>, std::int32_t> ordered;
  for (const NmSymbol& s : arrivals) {
    const auto [start, end] = scope_of(s);
    ordered.emplace(std::make_pair(s.name, end - start), static_cast<std::int32_t>(s.address));
  }
  NamedAddresses chains;
  for (const auto& [key, address] : ordered) {
    // Equal names are neighbours in the sorted map, so a look at the last chain is enough to tell
    // whether a new one starts.
    if (chains.empty() || chains.back().first != key.first)
      chains.emplace_back(key.first, std::vector<std::int32_t>{});
    chains.back().second.push_back(address);
  }
  return chains;
}

std::vector<std::string> source_files() {
  std::vector<std::string> files;
  for (std::uint32_t n = 1; n <= get_debug_file_count(); ++n)
    files.push_back(get_source_file_record(n)->name);
  return files;
}

TEST(FirmwareDatabase, CoreTwoHoldsTheFirmwareAndCoreOneNoneOfIt) {
  kv::testing::SharedSandbox sandbox;
  std::vector<NmSymbol> symbols = firmware_symbols();
  const std::vector<std::uint8_t> image = firmware_image();
  ASSERT_GT(symbols.size(), 30u);
  ASSERT_GT(image.size(), 256u);
  std::mt19937 random(2);
  kv::set_core_count(2);
  kv::select_core(2);

  // The same image goes in as pieces of 256, 16 and 1 bytes, the last giving one block per byte.
  // An image of 600 bytes cut at 256 gives pieces of 256, 256 and 88.
  for (std::size_t piece : {256u, 16u, 1u}) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blocks;
    for (std::size_t at = 0; at < image.size(); at += piece) {
      const std::size_t end = std::min(image.size(), at + piece);
      blocks.emplace_back(static_cast<std::uint32_t>(at),
                          std::vector<std::uint8_t>(image.begin() + at, image.begin() + end));
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    std::shuffle(symbols.begin(), symbols.end(), random);
    // Core 2 still holds the round before; without both clears its blocks, chains and counts would
    // add up with the new ones.
    clear_debug_records();
    clear_object_records();
    load(symbols, blocks);

    EXPECT_EQ(rebuilt_image(), image) << piece << "-byte pieces";
    EXPECT_EQ(get_object_byte_count(), image.size());
    const NamedAddresses chains = symbol_chains();
    EXPECT_EQ(chains, expected_chains(symbols));
    EXPECT_TRUE(std::any_of(chains.begin(), chains.end(), [](const auto& c) { return c.second.size() > 2; }))
        << "the mapping symbols form same-name chains";
    // Files are numbered as they first arrive, so the expected list follows the shuffled symbol
    // order and differs between rounds.
    std::vector<std::string> files;
    for (const NmSymbol& s : symbols) {
      if (!s.file.empty() && std::find(files.begin(), files.end(), s.file) == files.end())
        files.push_back(s.file);
    }
    EXPECT_EQ(source_files(), files);
    // Rows may share an address, hence less-or-equal. Counting while walking also checks that the
    // list and the record counter agree.
    std::uint32_t previous = 0;
    std::size_t lines = 0;
    for (const debug_line_record* l = get_line_list_head(); l != nullptr; l = l->higher, ++lines) {
      EXPECT_LE(previous, l->address);
      previous = l->address;
    }
    EXPECT_EQ(lines, get_line_record_count());
    EXPECT_EQ(get_symbol_record_count(), symbols.size());

    kv::select_core(1);
    EXPECT_EQ(get_symbol_list_head(), nullptr);
    EXPECT_EQ(get_line_list_head(), nullptr);
    EXPECT_EQ(get_debug_file_count(), 0u);
    EXPECT_EQ(first_object_record(), nullptr);
    // The next round clears and loads the selected core, so core 2 has to be selected again here.
    kv::select_core(2);
  }
}

}  // namespace
}  // namespace kv::dbinfo
