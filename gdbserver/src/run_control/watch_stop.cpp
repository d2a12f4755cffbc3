/*
 * Remembers the watchpoints set on each core and names the one that stopped a Cortex-M core. The
 * set and remove packets keep the list up to date; watch_stop_field then reads the core's debug
 * fault status, asks the library which watchpoint matched, and builds the field for the stop
 * reply.
 */
#include "kv/gdbserver/watch_stop.h"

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
// The DWTTRAP bit of the DFSR, set when a watchpoint caused the debug event.
constexpr u32 kDfsrDwtTrap = 1u << 2;
// The debug library's own record of which watchpoint stopped the last run: it
// takes the comparators' matched flags (and the comparators) off at each stop.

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

// The pointers lead into the shared vector and hold only until a watchpoint is noted or forgotten.
std::vector<const Watchpoint*> of_current_core() {
  std::vector<const Watchpoint*> found;
  for (const Watchpoint& w : watchpoints())
    if (w.core == current_core()) found.push_back(&w);
  return found;
}

// The watchpoint whose comparator matched; the only one when none says so.
const Watchpoint* hit_watchpoint() {
  const std::vector<const Watchpoint*> set = of_current_core();
  for (const Watchpoint* w : set) {
    // The library gets a pointer to this copy, so the noted address cannot be changed by the call.
    std::uint32_t address = w->address;
    if (session_api().special_features(KV_FEATURE_WATCHPOINT_HIT, 0, &address) != 0) return w;
  }
  // With several candidates and no match, none is named instead of guessing.
  return set.size() == 1 ? set.front() : nullptr;
}

std::string field_name(std::int64_t type) {
  if (type == 3) return "rwatch:";
  if (type == 4) return "awatch:";
  return "watch:";
}

}  // namespace

bool current_core_is_cortex_m() {
  const std::int32_t core = current_core();
  return core >= 1 &&
         target_settings().core_types[static_cast<std::size_t>(core - 1)].starts_with("cortex_m");
}

void note_watchpoint(std::int64_t type, std::uint32_t address, std::uint32_t length) {
  // Setting the same watchpoint again replaces its entry, so the list holds no duplicates and the
  // newest length.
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
  // The bit is sticky and cleared by writing 1 to it. Left set, it would make the next stop look
  // like a watchpoint hit.
  write_target_word(kDfsr, kDfsrDwtTrap);
  const Watchpoint* hit = hit_watchpoint();
  if (hit == nullptr) return "";
  // A type 2 watchpoint at 0x20000010 gives "watch:20000010;".
  return field_name(hit->type) + big_endian_hex(hit->address, 4) + ";";
}

}  // namespace kv::gdbserver
