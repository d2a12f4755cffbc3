// Insertion of line records and symbols into the record store against
// std::multimap insertion of the same keys, in sorted, nearly sorted and
// shuffled order, measured in the same run.
//
//   kvdbinfo_bench [count [runs]]
//
// Each side inserts `count` records into an empty container; the store's
// time includes bringing its list into order (the first read of its head),
// so that no work is left for later. The fastest of `runs` runs counts. The
// store is kept at no more than twice the multimap's time in every order.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"

namespace kv::dbinfo::bench {
namespace {

constexpr double kTargetRatio = 2.0;

double fastest_seconds(int runs, const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

enum class Order { sorted, nearly_sorted, shuffled };
constexpr const char* order_name(Order order) {
  switch (order) {
    case Order::sorted:
      return "sorted";
    case Order::nearly_sorted:
      return "nearly sorted";
    case Order::shuffled:
      return "shuffled";
  }
  return "";
}

// Indices 0..count-1 in the order: nearly sorted moves one in ten by up to
// eight places, as compilers emit a few lines or symbols out of step.
std::vector<std::uint32_t> arrival(Order order, std::size_t count, std::mt19937& random) {
  std::vector<std::uint32_t> indices(count);
  for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
  if (order == Order::shuffled) std::shuffle(indices.begin(), indices.end(), random);
  if (order == Order::nearly_sorted) {
    std::uniform_int_distribution<std::size_t> distance(1, 8);
    for (std::size_t i = 0; i + 8 < count; i += 10) std::swap(indices[i], indices[i + distance(random)]);
  }
  return indices;
}

struct Figures {
  double store;
  double multimap;
};

Figures time_lines(const std::vector<std::uint32_t>& order, int runs) {
  std::multimap<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> lines;
  const double store = fastest_seconds(
      runs, [] { clear_debug_records(); },
      [&] {
        for (std::uint32_t i : order)
          PUT_DEBUG_LINE(0x08000000 + 4 * i, 1 + i % 7, static_cast<std::int32_t>(i));
        if (get_line_list_head() == nullptr) std::abort();
      });
  const double multimap = fastest_seconds(
      runs, [&] { lines.clear(); },
      [&] {
        for (std::uint32_t i : order)
          lines.emplace(0x08000000 + 4 * i, std::make_pair(1 + i % 7, std::int32_t(i)));
      });
  return {store, multimap};
}

struct SymbolValue {
  std::uint32_t scope_start;
  std::uint32_t scope_end;
  std::int32_t address;
};

Figures time_symbols(const std::vector<std::uint32_t>& order, const std::vector<std::string>& names,
                     int runs) {
  std::multimap<std::string, SymbolValue> symbols;
  const double store = fastest_seconds(
      runs, [] { clear_debug_records(); },
      [&] {
        for (std::uint32_t i : order) {
          PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, 16, nullptr, 0, 0xFFFFFFFF,
                           static_cast<std::int32_t>(4 * i), {}, names[i], nullptr);
        }
        if (get_symbol_list_head() == nullptr) std::abort();
      });
  const double multimap = fastest_seconds(
      runs, [&] { symbols.clear(); },
      [&] {
        for (std::uint32_t i : order) {
          symbols.emplace(std::string(names[i]),
                          SymbolValue{0, 0xFFFFFFFF, static_cast<std::int32_t>(4 * i)});
        }
      });
  return {store, multimap};
}

bool report(const char* kind, Order order, const Figures& f) {
  const double ratio = f.store / f.multimap;
  std::printf("| %s | %s | %.2f ms | %.2f ms | %.2f |\n", kind, order_name(order), f.store * 1e3,
              f.multimap * 1e3, ratio);
  return ratio <= kTargetRatio;
}

}  // namespace
}  // namespace kv::dbinfo::bench

int main(int argc, char** argv) {
  using namespace kv::dbinfo::bench;
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  // Names in sorted index order, of the lengths compilers produce.
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "module_%03zu_symbol_%06zu", i / 1000, i);
    names[i] = text;
  }
  std::mt19937 random(122);
  std::printf("%zu records, fastest of %d runs, ratio = store / multimap (target at most %.0f)\n\n", count,
              runs, kTargetRatio);
  std::printf("| records | order | store | std::multimap | ratio |\n|---|---|---|---|---|\n");
  bool within = true;
  for (Order order : {Order::sorted, Order::nearly_sorted, Order::shuffled}) {
    const std::vector<std::uint32_t> indices = arrival(order, count, random);
    within &= report("lines", order, time_lines(indices, runs));
    within &= report("symbols", order, time_symbols(indices, names, runs));
  }
  std::printf("\n%s\n", within ? "every ratio within the target" : "a ratio is above the target");
  return within ? 0 : 1;
}
