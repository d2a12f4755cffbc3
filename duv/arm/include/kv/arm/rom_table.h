// CoreSight ROM-table walk and component discovery: the bases of each core's
// debug components from the ROM table behind its MEM-AP, and the
// architectural defaults for whatever was not found.
#pragma once

#include <cstdint>
#include <vector>

#include "kv/packed.h"

namespace kv::arm {

struct KV_PACKED TROM_Table_Component {
  std::uint32_t entry;
  std::int64_t id;
  std::uint32_t base;
  std::uint8_t pidr4;
  std::uint8_t pidr0, pidr1, pidr2, pidr3;
  std::uint8_t cidr0, cidr1, cidr2, cidr3;
};
KV_CHECK_RECORD(TROM_Table_Component, 25);

inline constexpr std::int64_t kRomTableKey = -1;
inline constexpr std::int64_t kAbsentComponentKey = 0x1111111111111111;
inline constexpr std::uint32_t kRomComponentCapacity = 961;

void read_rom_table_component(TROM_Table_Component& component, bool present);
void walk_rom_table(std::uint32_t table_base);
void read_ap_rom_table(std::uint8_t ap);
void arm_discover_core_components();
void arm_set_default_component_addresses();

// The components of the last walk, entry 0 the AP's BASE entry; a walk
// stops when the list holds kRomComponentCapacity entries.
const std::vector<TROM_Table_Component>& rom_components();
// The index of the last entry (-1 before any walk).
std::int32_t rom_component_last();

}  // namespace kv::arm
