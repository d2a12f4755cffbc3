// The CoreSight ROM-table walk: every entry of the table behind an AP, nested
// tables included, with the identification registers of each component.
#include "kv/arm/rom_table.h"

#include <set>
#include <string>

#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::arm {
namespace {

// Lists the debug components behind an AP by following its base register to the root table and
// descending depth first into each entry that identifies itself as a table. read_ap_rom_table
// clears the shared list and stores the root as its first component; walk_rom_table only appends,
// so the order of the list is the order of the walk. Visited tables, a depth limit, an entry limit
// and the list's capacity keep a looping or garbled hierarchy from running on.
constexpr std::uint32_t kMaxTableEntries = 1023;
// Real hierarchies nest a few levels; a deeper one is taken as broken.
constexpr std::uint32_t kMaxNestingDepth = 16;
constexpr std::uint32_t kPidr4 = 0xFD0;
constexpr std::uint32_t kPidr0 = 0xFE0;
constexpr std::uint32_t kCidr0 = 0xFF0;
constexpr std::uint8_t kAbsentByte = 0x11;
constexpr std::uint8_t kRomTableClass = 1;
constexpr std::size_t kIdRegisters = 9;

struct RomTableState {
  std::vector<TROM_Table_Component> components;
};

RomTableState& state() {
  static UnitState<RomTableState> s;
  return *s;
}

// One walk: the tables entered so far, and whether the list ran full.
struct Walk {
  std::set<std::uint32_t> visited;
  bool full = false;
};

// Every ROM table gets the same key, whatever its part number. For others the upper half of PIDR2,
// the revision, is masked out: PIDR4 04, PIDR0 0C, PIDR1 B0, PIDR2 0B or 2B, PIDR3 00 and CIDR1 E0
// all give 0x040CB00B00E0.
std::int64_t identification_key(const TROM_Table_Component& c) {
  if (((c.cidr1 >> 4) & 0x0F) == kRomTableClass) return kRomTableKey;
  return static_cast<std::int64_t>(std::uint64_t{c.pidr4} << 40 | std::uint64_t{c.pidr0} << 32 |
                                   std::uint64_t{c.pidr1} << 24 | std::uint64_t{c.pidr2 & 0x0Fu} << 16 |
                                   std::uint64_t{c.pidr3} << 8 | c.cidr1);
}

// FALSE when the list has no room left; the walk then ends everywhere.
bool append(Walk& walk, const TROM_Table_Component& component) {
  if (state().components.size() >= kRomComponentCapacity) {
    if (!walk.full)
      debug_log("ROM table walk stopped: the component list is full (" +
                std::to_string(kRomComponentCapacity) + " entries).");
    walk.full = true;
    return false;
  }
  state().components.push_back(component);
  return true;
}

void walk_table(Walk& walk, std::uint32_t table_base, std::uint32_t depth);

void enter_nested_table(Walk& walk, std::uint32_t base, std::uint32_t depth) {
  // Stops cycles, and walks a table reached by two paths once; its component is already in the
  // list by then.
  if (walk.visited.count(base) != 0) {
    debug_log(std::string("ROM table at $") + hex_long(base).str() + " already walked: not entered again.");
    return;
  }
  if (depth >= kMaxNestingDepth) {
    debug_log(std::string("ROM table at $") + hex_long(base).str() + " nested too deep: not entered.");
    return;
  }
  walk_table(walk, base, depth + 1);
}

void walk_table(Walk& walk, std::uint32_t table_base, std::uint32_t depth) {
  walk.visited.insert(table_base);
  std::uint32_t address = table_base;
  std::uint32_t previous = 0;
  std::uint32_t entry = arm_read_debug_register(address);
  // A zero entry ends the table. A value equal to the one before would name the same component
  // again, as when a region reads alike everywhere, so it ends the table too.
  for (std::uint32_t n = 0; entry != 0 && n < kMaxTableEntries && entry != previous && !walk.full; ++n) {
    TROM_Table_Component component{};
    component.entry = entry;
    // Bit 0 says whether the component exists. With the table at 0xE00FF000, entry 0xFFF0F003
    // gives base 0xE000E000.
    const bool present = (entry & 1) != 0;
    // The offset is two's complement: the sum wraps.
    if (present) component.base = (entry & 0xFFFFF000u) + table_base;
    read_rom_table_component(component, present);
    // Appended before the descent, so a table precedes its own components.
    if (!append(walk, component)) return;
    if (component.id == kRomTableKey) enter_nested_table(walk, component.base, depth);
    address += 4;
    previous = entry;
    entry = arm_read_debug_register(address);
  }
}

}  // namespace

void read_rom_table_component(TROM_Table_Component& c, bool present) {
  if (!present) {
    c.pidr4 = c.pidr0 = c.pidr1 = c.pidr2 = c.pidr3 = kAbsentByte;
    c.cidr0 = c.cidr1 = c.cidr2 = c.cidr3 = kAbsentByte;
    c.id = kAbsentComponentKey;
    return;
  }
  // The nine identification registers in one exchange.
  const std::uint32_t offsets[kIdRegisters] = {kPidr4, kPidr0,     kPidr0 + 4, kPidr0 + 8, kPidr0 + 12,
                                               kCidr0, kCidr0 + 4, kCidr0 + 8, kCidr0 + 12};
  std::uint8_t* const fields[kIdRegisters] = {&c.pidr4, &c.pidr0, &c.pidr1, &c.pidr2, &c.pidr3,
                                              &c.cidr0, &c.cidr1, &c.cidr2, &c.cidr3};
  std::int32_t indices[kIdRegisters];
  // A negative index marks a read that has no queue entry; its field becomes 0 below.
  for (std::size_t k = 0; k < kIdRegisters; ++k) indices[k] = queue_debug_register_read(c.base + offsets[k]);
  flush_queue(kDecodeNone);
  for (std::size_t k = 0; k < kIdRegisters; ++k) {
    std::uint32_t value = 0;
    if (indices[k] >= 0) {
      // Each decode overwrites the same result registers, so the value must be taken out before
      // the next one. Rising indices let decoding continue where it stopped.
      decode_queue_results(indices[k]);
      value = extract_dap_read_data(dap_read_high_bits(), dap_read_value());
    }
    *fields[k] = static_cast<std::uint8_t>(value);
  }
  c.id = identification_key(c);
}

void walk_rom_table(std::uint32_t table_base) {
  Walk walk;
  walk_table(walk, table_base, 0);
}

void read_ap_rom_table(std::uint8_t ap) {
  state().components.clear();
  const std::uint32_t base_register = read_ap_register(ap, kApBase);
  TROM_Table_Component entry0{};
  entry0.entry = base_register;
  entry0.base = base_register & 0xFFFFF000u;
  // A base register of 0 or all ones means there is no table; the root is still listed, with the
  // absent key.
  const bool present = base_register != 0 && base_register != 0xFFFFFFFFu;
  read_rom_table_component(entry0, present);
  state().components.push_back(entry0);
  if (present && entry0.id == kRomTableKey) walk_rom_table(entry0.base);
}

const std::vector<TROM_Table_Component>& rom_components() { return state().components; }

// Gives -1 for an empty list.
std::int32_t rom_component_last() { return static_cast<std::int32_t>(state().components.size()) - 1; }

}  // namespace kv::arm
