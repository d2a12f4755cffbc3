// The order of the line list, the address index and the symbol list with its
// same-name chains, against simple models, for every kind of arrival order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

// The walk from the finger, done plainly over a vector: where each line goes.
class WalkModel {
 public:
  // The finger is the index of the line inserted last, and each search starts there. An address
  // equal to the finger's goes directly in front of it: after 0x10 and 0x20, another 0x20 lands
  // between the two.
  void insert(std::uint32_t address, std::int32_t id) {
    std::size_t at = 0;
    if (!lines_.empty()) {
      const std::uint32_t finger = lines_[finger_].first;
      if (address == finger) {
        at = finger_;
      } else if (address < finger) {
        // Going down, the walk stops behind the first line that is not higher, so a new line is
        // placed after those with an equal address.
        std::size_t j = finger_;
        while (j > 0 && address < lines_[j - 1].first) --j;
        at = j;
      } else {
        // Going up, the walk stops in front of the first line that is not lower, so a new line is
        // placed before those with an equal address. The order among equals thus depends on where
        // the finger was, not simply on arrival.
        std::size_t j = finger_ + 1;
        while (j < lines_.size() && address > lines_[j].first) ++j;
        at = j;
      }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), {address, id});
    // The finger moves to the new line even when it was put far away, so the next walk starts from
    // there.
    finger_ = at;
  }
  const std::vector<std::pair<std::uint32_t, std::int32_t>>& lines() const { return lines_; }

 private:
  std::vector<std::pair<std::uint32_t, std::int32_t>> lines_;
  std::size_t finger_ = 0;
};

// Line numbers come back as ids, since the tests store the arrival index in that field. The lower
// links are checked on the way; starting previous at null also requires the head to have no lower
// neighbour.
std::vector<std::pair<std::uint32_t, std::int32_t>> line_list() {
  std::vector<std::pair<std::uint32_t, std::int32_t>> lines;
  const debug_line_record* previous = nullptr;
  for (const debug_line_record* r = get_line_list_head(); r != nullptr; r = r->higher) {
    EXPECT_EQ(r->lower, previous) << "lower links mirror higher links";
    lines.emplace_back(r->address, r->line_number);
    previous = r;
  }
  return lines;
}

// The parity of the pattern picks the spread and its remainder by 4 picks the order, so patterns 0
// and 2 have many duplicates while 1 and 3 have few. The generator is passed by reference, so each
// call draws new values.
std::vector<std::uint32_t> arrival_order(int pattern, std::size_t count, std::mt19937& random) {
  std::vector<std::uint32_t> addresses(count);
  // Few distinct values in some patterns, so that equal addresses abound.
  const std::uint32_t spread = pattern % 2 == 0 ? 16 : 100000;
  std::uniform_int_distribution<std::uint32_t> pick(0, spread);
  // Doubling keeps the addresses even. The base lies 0x10000 below the sign bit, so with the wide
  // spread a pick of 32768 or more gives 0x80000000 or above, and the order is tested across that
  // boundary.
  for (std::uint32_t& a : addresses) a = pick(random) * 2 + 0x7FFF0000u;
  switch (pattern % 4) {
    case 0:
      break;  // shuffled
    case 1:
      std::sort(addresses.begin(), addresses.end());
      break;
    case 2:
      // Sorting through reverse iterators gives descending order, in which each new address goes
      // to or near the front of the list.
      std::sort(addresses.rbegin(), addresses.rend());
      break;
    case 3:  // sorted runs, one element in 50 far out of place
      std::sort(addresses.begin(), addresses.end());
      // For the counts used, 3000 and 200, the partner index always leaves 49 when divided by 50.
      // It is never itself a value of i, so no swap undoes another.
      for (std::size_t i = 0; i + 50 < count; i += 50) std::swap(addresses[i], addresses[count - 1 - i]);
      break;
  }
  return addresses;
}

TEST(RecordOrder, LinesEndInTheOrderOfTheWalkFromTheFingerForAnyArrivalOrder) {
  std::mt19937 random(103);
  // The first eight patterns use 3000 lines and the last eight 200, so both long and short lists
  // meet every order and spread.
  for (int pattern = 0; pattern < 16; ++pattern) {
    kv::testing::SharedSandbox sandbox;
    const std::vector<std::uint32_t> addresses = arrival_order(pattern, pattern < 8 ? 3000 : 200, random);
    WalkModel model;
    std::multimap<std::uint32_t, std::int32_t> sorted;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      const auto id = static_cast<std::int32_t>(i);
      ASSERT_TRUE(PUT_DEBUG_LINE(addresses[i], 1, id));
      model.insert(addresses[i], id);
      sorted.emplace(addresses[i], id);
      // A read half-way: the list goes on from its sorted form.
      if (i == addresses.size() / 2) {
        ASSERT_EQ(line_list(), model.lines()) << "pattern " << pattern;
      }
    }
    const auto lines = line_list();
    ASSERT_EQ(lines, model.lines()) << "pattern " << pattern;
    // Only the addresses are compared with the multimap. It keeps equal keys in arrival order,
    // which the walk from the finger does not, so comparing ids here would fail on duplicates; the
    // model checks those.
    std::vector<std::uint32_t> keys;
    for (const auto& [address, id] : sorted) keys.push_back(address);
    std::vector<std::uint32_t> listed;
    for (const auto& [address, id] : lines) listed.push_back(address);
    EXPECT_EQ(listed, keys) << "pattern " << pattern;
    EXPECT_EQ(get_line_record_count(), addresses.size());
  }
}

// 0xFFFFFFF0 must come last among the lines and 0x80000000 after 0x7FFFFFF0 in the index. Signed
// comparison would reverse both.
TEST(RecordOrder, LinesAndAddressesCompareAsUnsignedNumbers) {
  kv::testing::SharedSandbox sandbox;
  for (std::uint32_t address : {0x100u, 0x300u, 0x200u, 0xFFFFFFF0u}) PUT_DEBUG_LINE(address, 1, 0);
  std::vector<std::uint32_t> lines;
  for (const auto& [address, id] : line_list()) lines.push_back(address);
  EXPECT_EQ(lines, (std::vector<std::uint32_t>{0x100, 0x200, 0x300, 0xFFFFFFF0}));

  ASSERT_TRUE(PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, 0, nullptr, 0, 0xFFFFFFFF, 0, {}, "v", nullptr));
  debug_symbol_record* v = get_last_debug_symbol();
  // All four entries refer to one symbol whose own address is 0, so the index must sort by the
  // address of the entry and not by that of the symbol.
  for (std::uint32_t address : {0x80000000u, 0x7FFFFFF0u, 0xFFFFFFFFu, 0u})
    ASSERT_TRUE(PUT_DEBUG_ADDRESS(address, v));
  std::vector<std::uint32_t> index;
  for (const debug_address_record* r = get_address_list_head(); r != nullptr; r = r->higher) {
    EXPECT_EQ(r->symbol, v);
    index.push_back(r->address);
  }
  EXPECT_EQ(index, (std::vector<std::uint32_t>{0, 0x7FFFFFF0, 0x80000000, 0xFFFFFFFF}));
}

TEST(RecordOrder, AnAddressEntryNeedsASymbol) {
  kv::testing::SharedSandbox sandbox;
  // The put reports failure and leaves the index empty, so later walks may read the symbol of an
  // entry without a null check.
  EXPECT_FALSE(PUT_DEBUG_ADDRESS(0x100, nullptr));
  EXPECT_EQ(get_address_list_head(), nullptr);
}

struct SymbolIn {
  std::string name;
  std::uint32_t scope_start;
  std::uint32_t scope_end;
};

// The id is stored as the symbol's address, which lets symbol_chains read back the arrival number
// of each record.
void put_symbol(const SymbolIn& s, std::int32_t id) {
  ASSERT_TRUE(PUT_DEBUG_SYMBOL(MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR, 0, 0, nullptr, s.scope_start, s.scope_end, id,
                               {}, s.name, nullptr));
}

// Each main-list record with its chain: name, then the ids (addresses) in chain order.
using Chains = std::vector<std::pair<std::string, std::vector<std::int32_t>>>;

// Only one record of each name is in the main list, linked by higher and lower. The others hang
// from it by same_name_next, so both directions have to be walked to see every symbol.
Chains symbol_chains() {
  Chains chains;
  const debug_symbol_record* previous = nullptr;
  for (const debug_symbol_record* main = get_symbol_list_head(); main != nullptr; main = main->higher) {
    EXPECT_EQ(main->lower, previous);
    std::vector<std::int32_t> ids;
    for (const debug_symbol_record* r = main; r != nullptr; r = r->same_name_next) {
      EXPECT_EQ(r->name, main->name);
      ids.push_back(r->address);
    }
    chains.emplace_back(main->name, ids);
    previous = main;
  }
  return chains;
}

TEST(RecordOrder, SymbolsSortByNameBytesAndChainsByScopeSize) {
  struct Case {
    const char* what;
    std::vector<SymbolIn> arrivals;
    Chains expected;
  };
  // Sizes are scope end minus start, compared unsigned. In the second case they are 0xFF, 0x0F and
  // 0xFF, giving 1, 0, 2. In the third the global has size 0xFFFFFFFF, which as a signed number
  // would be -1 and come first, hiding both locals.
  const Case cases[] = {
      {"byte order",
       {{"main", 0, 0}, {"Main", 0, 0}, {"a", 0, 0}, {"ma", 0, 0}},
       {{"Main", {1}}, {"a", {2}}, {"ma", {3}}, {"main", {0}}}},
      {"innermost first, equal sizes in arrival order",
       {{"i", 0x100, 0x1FF}, {"i", 0x100, 0x10F}, {"i", 0x100, 0x1FF}},
       {{"i", {1, 0, 2}}}},
      {"a global does not hide a local of its name",
       {{"n", 0, 0xFFFFFFFF}, {"n", 0x100, 0x1FF}, {"n", 0x80000000, 0x8000000F}},
       {{"n", {2, 1, 0}}}},
      {"chains joined from both sides",
       {{"b", 0, 9}, {"a", 0, 9}, {"c", 0, 9}, {"b", 0, 1}, {"a", 0, 99}, {"c", 0, 1}},
       {{"a", {1, 4}}, {"b", {3, 0}}, {"c", {5, 2}}}},
  };
  for (const Case& c : cases) {
    kv::testing::SharedSandbox sandbox;
    for (std::size_t i = 0; i < c.arrivals.size(); ++i)
      put_symbol(c.arrivals[i], static_cast<std::int32_t>(i));
    EXPECT_EQ(symbol_chains(), c.expected) << c.what;
  }
}

TEST(RecordOrder, SymbolListMatchesAMultimapOfNameAndScopeSizeForAnyArrivalOrder) {
  std::mt19937 random(105);
  for (int pattern = 0; pattern < 12; ++pattern) {
    kv::testing::SharedSandbox sandbox;
    const std::size_t count = pattern < 6 ? 3000 : 150;
    // Even patterns draw from 41 names and so build long chains; odd ones draw from about 100000
    // and give mostly chains of one.
    std::uniform_int_distribution<int> name_number(0, pattern % 2 == 0 ? 40 : 100000);
    std::uniform_int_distribution<std::uint32_t> size(0, 4);
    std::vector<SymbolIn> symbols(count);
    for (SymbolIn& s : symbols) {
      s.name = "sym" + std::to_string(name_number(random));
      s.scope_start = 0x1000;
      s.scope_end = 0x1000 + size(random) * 0x10;
    }
    // The remainder by 3 picks arrival as drawn, ascending or descending by name. Together with
    // the parity above this makes six combinations, run once with 3000 symbols and once with 150.
    if (pattern % 3 == 1) {
      std::sort(symbols.begin(), symbols.end(),
                [](const SymbolIn& a, const SymbolIn& b) { return a.name < b.name; });
    } else if (pattern % 3 == 2) {
      std::sort(symbols.begin(), symbols.end(),
                [](const SymbolIn& a, const SymbolIn& b) { return a.name > b.name; });
    }
    // A multimap keeps equal keys in the order they were inserted, which is exactly the rule for
    // symbols of the same name and scope size.
    std::multimap<std::pair<std::string, std::uint32_t>, std::int32_t> expected;
    for (std::size_t i = 0; i < count; ++i) {
      const auto id = static_cast<std::int32_t>(i);
      put_symbol(symbols[i], id);
      expected.emplace(std::make_pair(symbols[i].name, symbols[i].scope_end - symbols[i].scope_start), id);
      // The returned chains are not needed here. The call makes a read happen between puts, so the
      // later symbols join a list that has already been walked, and its link checks run as well.
      if (i == count / 3) symbol_chains();
    }
    Chains wanted;
    // Entries of one name are adjacent in the multimap, so a change of name is enough to start a
    // new chain.
    for (const auto& [key, id] : expected) {
      if (wanted.empty() || wanted.back().first != key.first)
        wanted.emplace_back(key.first, std::vector<std::int32_t>{});
      wanted.back().second.push_back(id);
    }
    ASSERT_EQ(symbol_chains(), wanted) << "pattern " << pattern;
    EXPECT_EQ(get_symbol_record_count(), count);
    // The last symbol means the one put last, not the end of the sorted list, and reading the list
    // must not change it.
    EXPECT_EQ(get_last_debug_symbol()->address, static_cast<std::int32_t>(count - 1));
  }
}

TEST(RecordOrder, NamesAreCutAt255Characters) {
  kv::testing::SharedSandbox sandbox;
  const std::string long_name(300, 'x');
  put_symbol({long_name, 0, 0}, 0);
  // This name differs from the first only in its 256th character. After the cut both are 255 times
  // x, so they share one chain, with scope size 0 ahead of size 1.
  put_symbol({std::string(255, 'x') + "y", 0, 1}, 1);
  EXPECT_EQ(symbol_chains(), (Chains{{std::string(255, 'x'), {0, 1}}}));
}

}  // namespace
}  // namespace kv::dbinfo
