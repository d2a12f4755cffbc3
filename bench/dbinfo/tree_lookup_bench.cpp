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

// The same walk of the sorted list for both peers' builds.
template <typename Record, typename Add>
void for_each_listed(Record* head, Add add) {
  for (Record* r = head; r != nullptr; r = r->higher) add(r);
}

bool lines(std::size_t count, int runs, std::mt19937& random) {
  clear_debug_records();
  for (std::uint32_t i : nearly_sorted(count, random))
    PUT_DEBUG_LINE(0x08000000 + 4 * i, 1 + i % 7, static_cast<std::int32_t>(i));

  std::map<std::uint32_t, debug_line_record*> by_map;
  std::vector<std::pair<std::uint32_t, debug_line_record*>> by_vector;
  const Figures build = fastest_seconds(
      runs, {[] { line_tree_to_list(); }, [] { build_line_tree(); }},
      {[&] {
         line_tree_to_list();
         by_map.clear();
       },
       [&] {
         for_each_listed(get_line_list_head(),
                         [&](auto* r) { by_map.emplace_hint(by_map.end(), r->address, r); });
       }},
      {[&] { by_vector = {}; },
       [&] {
         by_vector.reserve(count);
         for_each_listed(get_line_list_head(), [&](auto* r) { by_vector.emplace_back(r->address, r); });
       }});
  build_line_tree();

  std::vector<std::uint32_t> wanted;
  for (const auto& [address, record] : by_vector) wanted.push_back(address);
  std::shuffle(wanted.begin(), wanted.end(), random);
  const auto nothing = [] {};
  const Figures find =
      fastest_seconds(runs,
                      {nothing,
                       [&] {
                         std::int64_t sum = 0;
                         for (std::uint32_t a : wanted) sum += find_line_at_address(a)->line_number;
                         g_sink = sum;
                       }},
                      {nothing,
                       [&] {
                         std::int64_t sum = 0;
                         for (std::uint32_t a : wanted) sum += by_map.find(a)->second->line_number;
                         g_sink = sum;
                       }},
                      {nothing, [&] {
                         std::int64_t sum = 0;
                         for (std::uint32_t a : wanted) {
                           const auto at = std::lower_bound(
                               by_vector.begin(), by_vector.end(), a,
                               [](const auto& entry, std::uint32_t key) { return entry.first < key; });
                           sum += at->second->line_number;
                         }
                         g_sink = sum;
                       }});
  const bool build_within = report(count, "line tree build, per record", build);
  return report(count, "find_line_at_address", find) && build_within;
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

  std::map<std::string, debug_symbol_record*, std::less<>> by_map;
  std::vector<std::pair<std::string_view, debug_symbol_record*>> by_vector;
  const Figures build = fastest_seconds(
      runs, {[] { symbol_tree_to_list(); }, [] { build_symbol_tree(); }},
      {[&] {
         symbol_tree_to_list();
         by_map.clear();
       },
       [&] {
         for_each_listed(get_symbol_list_head(),
                         [&](auto* r) { by_map.emplace_hint(by_map.end(), r->name, r); });
       }},
      {[&] { by_vector = {}; },
       [&] {
         by_vector.reserve(count);
         for_each_listed(get_symbol_list_head(), [&](auto* r) { by_vector.emplace_back(r->name, r); });
       }});
  build_symbol_tree();

  std::vector<std::string> wanted = names;
  std::shuffle(wanted.begin(), wanted.end(), random);
  const auto nothing = [] {};
  const Figures find =
      fastest_seconds(runs,
                      {nothing,
                       [&] {
                         std::int64_t sum = 0;
                         for (const std::string& name : wanted)
                           sum += find_debug_symbol(name, 0x100, SCOPE_NORMAL)->address;
                         g_sink = sum;
                       }},
                      {nothing,
                       [&] {
                         std::int64_t sum = 0;
                         for (const std::string& name : wanted) sum += by_map.find(name)->second->address;
                         g_sink = sum;
                       }},
                      {nothing, [&] {
                         std::int64_t sum = 0;
                         for (const std::string& name : wanted) {
                           const auto at = std::lower_bound(
                               by_vector.begin(), by_vector.end(), std::string_view(name),
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
                           sum += at->second->address;
                         }
                         g_sink = sum;
                       }});
  const bool build_within = report(count, "symbol tree build, per record", build);
  return report(count, "find_debug_symbol", find) && build_within;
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
