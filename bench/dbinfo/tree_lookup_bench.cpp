// The search trees against std::map and a sorted vector with binary search,
// measured in the same run: building the index of the line records and of
// the symbols from their sorted list, and looking up every line by address
// (find_line_at_address) and every symbol by name (find_debug_symbol) in a
// random order.
//
//   kvdbinfo_tree_bench [runs]
//
// At 10,000 and 100,000 records. The records are put in nearly sorted
// order, as readers deliver them; every side indexes the same records of the
// store (address or name to record), so each look-up ends at the same
// record. The three sides take turns, and the fastest of `runs` runs of each
// counts; the target is at most twice the time of either peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"

namespace kv::dbinfo::bench {
namespace {

constexpr double kTargetRatio = 2.0;

struct Side {
  std::function<void()> prepare;
  std::function<void()> run;
};

struct Figures {
  double store, map, vector;
};

// The sides take turns, so that a change of load on the machine meets all three alike.
Figures fastest_seconds(int runs, const Side& store, const Side& map, const Side& vector) {
  Figures best{1e30, 1e30, 1e30};
  const std::pair<const Side*, double*> sides[] = {
      {&store, &best.store}, {&map, &best.map}, {&vector, &best.vector}};
  for (int i = 0; i < runs; ++i) {
    for (const auto& [side, figure] : sides) {
      side->prepare();
      const auto start = std::chrono::steady_clock::now();
      side->run();
      *figure =
          std::min(*figure, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  return best;
}

// Indices 0..count-1 with one in ten moved by up to eight places.
std::vector<std::uint32_t> nearly_sorted(std::size_t count, std::mt19937& random) {
  std::vector<std::uint32_t> indices(count);
  for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
  std::uniform_int_distribution<std::size_t> distance(1, 8);
  for (std::size_t i = 0; i + 8 < count; i += 10) std::swap(indices[i], indices[i + distance(random)]);
  return indices;
}

bool report(std::size_t count, const char* what, const Figures& f) {
  const double per = static_cast<double>(count);
  const double to_map = f.store / f.map;
  const double to_vector = f.store / f.vector;
  std::printf("| %zu | %s | %.1f ns | %.1f ns | %.1f ns | %.2f | %.2f |\n", count, what, f.store / per * 1e9,
              f.map / per * 1e9, f.vector / per * 1e9, to_map, to_vector);
  return to_map <= kTargetRatio && to_vector <= kTargetRatio;
}

// Sink for looked-up values, so that no look-up is optimised away.
volatile std::int64_t g_sink;

// One kind of record: its list and tree in the store, its key, the store's
// look-up and a value of the record found.
template <typename Record, typename Key>
struct Kind {
  const char* tree_build;
  const char* lookup;
  Record* (*list_head)();
  void (*build_tree)();
  void (*tree_to_list)();
  Key (*key_of)(const Record&);
  const Record* (*find)(Key);
  std::int64_t (*value_of)(const Record&);
};

// Builds the three indexes of the records in the store's list, then looks
// every key up in a random order through each.
template <typename MapKey, typename Record, typename Key>
bool time_kind(const Kind<Record, Key>& kind, std::size_t count, int runs, std::mt19937& random) {
  std::map<MapKey, Record*, std::less<>> by_map;
  std::vector<std::pair<Key, Record*>> by_vector;
  const Figures build = fastest_seconds(runs, {kind.tree_to_list, kind.build_tree},
                                        {[&] {
                                           kind.tree_to_list();
                                           by_map.clear();
                                         },
                                         [&] {
                                           for (Record* r = kind.list_head(); r != nullptr; r = r->higher)
                                             by_map.emplace_hint(by_map.end(), kind.key_of(*r), r);
                                         }},
                                        {[&] { by_vector = {}; },
                                         [&] {
                                           by_vector.reserve(count);
                                           for (Record* r = kind.list_head(); r != nullptr; r = r->higher)
                                             by_vector.emplace_back(kind.key_of(*r), r);
                                         }});
  kind.build_tree();

  std::vector<Key> wanted;
  for (const auto& entry : by_vector) wanted.push_back(entry.first);
  std::shuffle(wanted.begin(), wanted.end(), random);
  const auto sum_over_wanted = [&](auto find) {
    return [&wanted, find, &kind] {
      std::int64_t sum = 0;
      for (const Key& key : wanted) sum += kind.value_of(*find(key));
      g_sink = sum;
    };
  };
  const auto nothing = [] {};
  const Figures find = fastest_seconds(
      runs, {nothing, sum_over_wanted([&](Key key) { return kind.find(key); })},
      {nothing, sum_over_wanted([&](Key key) { return by_map.find(key)->second; })},
      {nothing, sum_over_wanted([&](Key key) {
         return std::lower_bound(by_vector.begin(), by_vector.end(), key,
                                 [](const auto& entry, const Key& k) { return entry.first < k; })
             ->second;
       })});
  const bool build_within = report(count, kind.tree_build, build);
  return report(count, kind.lookup, find) && build_within;
}

const Kind<debug_line_record, std::uint32_t> kLines = {
    "line tree build, per record",
    "find_line_at_address",
    get_line_list_head,
    build_line_tree,
    line_tree_to_list,
    [](const debug_line_record& r) { return r.address; },
    [](std::uint32_t address) -> const debug_line_record* { return find_line_at_address(address); },
    [](const debug_line_record& r) -> std::int64_t { return r.line_number; },
};

const Kind<debug_symbol_record, std::string_view> kSymbols = {
    "symbol tree build, per record",
    "find_debug_symbol",
    get_symbol_list_head,
    build_symbol_tree,
    symbol_tree_to_list,
    [](const debug_symbol_record& r) { return std::string_view(r.name); },
    [](std::string_view name) -> const debug_symbol_record* {
      return find_debug_symbol(name, 0x100, SCOPE_NORMAL);
    },
    [](const debug_symbol_record& r) -> std::int64_t { return r.address; },
};

bool lines(std::size_t count, int runs, std::mt19937& random) {
  clear_debug_records();
  for (std::uint32_t i : nearly_sorted(count, random))
    PUT_DEBUG_LINE(0x08000000 + 4 * i, 1 + i % 7, static_cast<std::int32_t>(i));
  return time_kind<std::uint32_t>(kLines, count, runs, random);
}

bool symbols(std::size_t count, int runs, std::mt19937& random) {
  clear_debug_records();
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "module_%03zu_symbol_%06zu", i / 1000, i);
    names[i] = text;
  }
  for (std::uint32_t i : nearly_sorted(count, random)) {
    PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, 16, nullptr, 0, 0xFFFFFFFF, static_cast<std::int32_t>(4 * i),
                     {}, names[i], nullptr);
  }
  return time_kind<std::string>(kSymbols, count, runs, random);
}

}  // namespace
}  // namespace kv::dbinfo::bench

int main(int argc, char** argv) {
  using namespace kv::dbinfo::bench;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  std::mt19937 random(104);
  std::printf(
      "fastest of %d runs; times per record or look-up; ratio = store / peer (target at most %.0f)\n\n", runs,
      kTargetRatio);
  std::printf("| records | operation | store | std::map | sorted vector | to map | to vector |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  bool within = true;
  for (std::size_t count : {10000u, 100000u}) {
    within &= lines(count, runs, random);
    within &= symbols(count, runs, random);
  }
  std::printf("\n%s\n", within ? "every ratio within the target" : "a ratio is above the target");
  return within ? 0 : 1;
}
