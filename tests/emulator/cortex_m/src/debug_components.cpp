/*
 * Builds the identity data a debugger reads when it looks for a core's debug blocks. The component
 * list chosen by core type is the common source: rom_table_word turns its entries into table
 * words, and component_at searches it for the block that holds an address. The entry found there
 * supplies the part number and class that identification_register spreads over the ID registers.
 * Nothing is stored between calls, so each answer depends on the arguments alone.
 */
#include "debug_components.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kRomTable = 0xE00FF000;
constexpr std::uint8_t kCortexMClass = 0xE, kCoreSightClass = 0x9, kRomTableClass = 0x1;
}  // namespace

std::vector<DebugComponent> debug_components(CoreType type) {
  if (is_v6m(type)) {
    return {{0xE000E000, 0x008, kCortexMClass},
            {0xE0001000, 0x00A, kCortexMClass},
            {0xE0002000, 0x00B, kCortexMClass}};
  }
  const std::uint16_t tpiu = type == CoreType::m3 ? 0x923 : 0x9A1;
  return {{0xE000E000, 0x00C, kCortexMClass},
          {0xE0001000, 0x002, kCortexMClass},
          {0xE0002000, 0x003, kCortexMClass},
          {0xE0000000, 0x001, kCortexMClass},
          {0xE0040000, tpiu, kCoreSightClass}};
}

DebugComponent rom_table_component(CoreType type) {
  std::uint16_t part = 0x4C4;
  switch (type) {
    case CoreType::m0:
      part = 0x471;
      break;
    case CoreType::m0plus:
      part = 0x4C0;
      break;
    case CoreType::m3:
      part = 0x4C3;
      break;
    case CoreType::m4:
      part = 0x4C4;
      break;
    case CoreType::m7:
      part = 0x4C7;
      break;
  }
  return {kRomTable, part, kRomTableClass};
}

std::optional<DebugComponent> component_at(CoreType type, std::uint32_t address) {
  // Drops the offset within the 4 KiB block: 0xE000EFD0 becomes 0xE000E000, which can be compared
  // with a base.
  const std::uint32_t block = address & ~0xFFFu;
  if (block == kRomTable) return rom_table_component(type);
  for (const DebugComponent& c : debug_components(type)) {
    if (c.base == block) return c;
  }
  return std::nullopt;
}

std::uint32_t identification_register(const DebugComponent& component, std::uint32_t offset) {
  // Designer 0x3B with the JEDEC bit, continuation code 4, one 4 KiB block.
  switch (offset) {
    case 0xFD0:
      return 0x04;
    case 0xFE0:
      return component.part & 0xFFu;
    case 0xFE4:
      // The part number is split over two registers: 0x4C4 gives 0xC4 at 0xFE0 and 0xB4 here.
      return 0xB0u | (component.part >> 8);
    case 0xFE8:
      return 0x0B;
    case 0xFF0:
      return 0x0D;
    case 0xFF4:
      return static_cast<std::uint32_t>(component.component_class) << 4;
    case 0xFF8:
      return 0x05;
    case 0xFFC:
      return 0xB1;
    default:
      return 0;
  }
}

std::uint32_t rom_table_word(CoreType type, std::uint32_t offset) {
  if (offset == 0xFCC) return 1;  // MEMTYPE: system memory on this bus
  const std::vector<DebugComponent> components = debug_components(type);
  const std::uint32_t index = offset / 4;
  if (index >= components.size()) return 0;
  // Entries are offsets relative to the table and wrap for blocks below it: 0xE000E000 -
  // 0xE00FF000 is 0xFFF0F000, so the word reads 0xFFF0F003.
  return ((components[index].base - kRomTable) & 0xFFFFF000u) | 3u;
}

}  // namespace kvemu::cortex_m
