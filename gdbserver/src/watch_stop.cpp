/*
 * Remembers the watchpoints set on each core and, after a stop, builds the stop-reply field that
 * names the one that was hit. watch_stop_field first asks the debug fault status whether a
 * watchpoint caused the stop, then matches the DWT comparators against the remembered list.
 * Everything works on the currently selected core, and only Cortex-M cores give an answer.
 */
#include "kv/gdbserver/watch_stop.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/gdbserver/target_words.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kDfsr = 0xE000ED30;
constexpr u32 kDfsrDwtTrap = 1u << 2;
constexpr u32 kDwtComparator = 0xE0001020;
constexpr u32 kDwtStride = 0x10;
constexpr u32 kDwtFunctionOffset = 8;
constexpr u32 kDwtMatched = 1u << 24;
constexpr unsigned kDwtComparators = 16;

struct Watchpoint {
  std::int32_t core;
  std::int64_t type;
  std::uint32_t address;
  std::uint32_t length;
};

std::vector<Watchpoint>& watchpoints() {
  static UnitState<std::vector<Watchpoint>> s;
  return *s;
}

bool current_core_is_cortex_m() {
  const std::int32_t core = current_core();
  // Cores count from 1, so a number below that must not reach the array index.
  return core >= 1 &&
         target_settings().core_types[static_cast<std::size_t>(core - 1)].starts_with("cortex_m");
}

// The pointers refer into the shared list and hold only until a watchpoint is noted or forgotten.
std::vector<const Watchpoint*> of_current_core() {
  std::vector<const Watchpoint*> found;
  for (const Watchpoint& w : watchpoints())
    if (w.core == current_core()) found.push_back(&w);
  return found;
}

// The watchpoint whose comparator matched; the only one when none says so.
const Watchpoint* hit_watchpoint() {
  const std::vector<const Watchpoint*> set = of_current_core();
  if (set.empty()) return nullptr;
  for (unsigned n = 0; n < kDwtComparators; ++n) {
    const u32 base = kDwtComparator + n * kDwtStride;
    const std::optional<u32> function = read_target_word(base + kDwtFunctionOffset);
    // A failed read ends the scan but not the search: a lone watchpoint is still reported by the
    // fallback below.
    if (!function) break;
    if ((*function & kDwtMatched) == 0) continue;
    const std::optional<u32> compared = read_target_word(base);
    if (!compared) break;
    // A watchpoint at 0x20000000 of length 4 covers 0x20000003 but not 0x20000004. Comparing the
    // distance avoids overflow of address plus length at the top of memory, and length 0 is
    // treated as 1.
    for (const Watchpoint* w : set)
      if (*compared >= w->address && *compared - w->address < std::max<u32>(w->length, 1)) return w;
  }
  return set.size() == 1 ? set.front() : nullptr;
}

std::string field_name(std::int64_t type) {
  if (type == 3) return "rwatch:";
  if (type == 4) return "awatch:";
  return "watch:";
}

}  // namespace

void note_watchpoint(std::int64_t type, std::uint32_t address, std::uint32_t length) {
  // Removing an equal entry first keeps one entry per core, type and address, with the newest
  // length.
  forget_watchpoint(type, address);
  watchpoints().push_back({current_core(), type, address, length});
}

void forget_watchpoint(std::int64_t type, std::uint32_t address) {
  std::erase_if(watchpoints(), [&](const Watchpoint& w) {
    return w.core == current_core() && w.type == type && w.address == address;
  });
}

std::string watch_stop_field() {
  if (!current_core_is_cortex_m()) return "";
  const std::optional<u32> dfsr = read_target_word(kDfsr);
  if (!dfsr || (*dfsr & kDfsrDwtTrap) == 0) return "";
  // Status bits are cleared by writing 1 to them. Left set, this one would make a later stop for
  // another reason look like a watchpoint hit.
  write_target_word(kDfsr, kDfsrDwtTrap);
  const Watchpoint* hit = hit_watchpoint();
  if (hit == nullptr) return "";
  // The reported address is the start of the remembered watchpoint, not the address that the
  // comparator held.
  return field_name(hit->type) + big_endian_hex(hit->address, 4) + ";";
}

}  // namespace kv::gdbserver
