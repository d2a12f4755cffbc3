// The core's debug components as its ROM table lists them, and their
// peripheral and component identification registers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kvemu/cortex_m/core_config.h"

namespace kvemu::cortex_m {

struct DebugComponent {
  std::uint32_t base;
  std::uint16_t part;
  std::uint8_t component_class;  // CIDR1 bits 7..4: 0xE Cortex-M, 9 CoreSight, 1 ROM table
};

// ROM table order; the ROM table itself is not listed.
std::vector<DebugComponent> debug_components(CoreType type);
DebugComponent rom_table_component(CoreType type);
// The component whose 4 KiB block holds `address`, the ROM table included.
std::optional<DebugComponent> component_at(CoreType type, std::uint32_t address);

// `offset` 0xFD0..0xFFC of the component's block.
std::uint32_t identification_register(const DebugComponent& component, std::uint32_t offset);
// Below 0xFD0: the entries (offsets from the table, present, 32-bit format), then 0; MEMTYPE.
std::uint32_t rom_table_word(CoreType type, std::uint32_t offset);

}  // namespace kvemu::cortex_m
