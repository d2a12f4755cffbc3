// Word accesses on the private peripheral bus: which component answers.
#include "debug_components.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kScs = 0xE000E000, kDwt = 0xE0001000, kFpb = 0xE0002000;
constexpr std::uint32_t kIdentificationFirst = 0xFD0;
}  // namespace

// Returns false, with value untouched, when this core type has no component at the address.
bool CortexMCore::read_peripheral_word(std::uint32_t address, std::uint32_t& value) {
  const std::optional<DebugComponent> component = component_at(config_.type, address);
  if (!component) return false;
  const std::uint32_t offset = address & 0xFFFu;
  // Tested before the component is chosen, so these offsets do not reach the component's own read
  // function.
  if (offset >= kIdentificationFirst) {
    value = identification_register(*component, offset);
  } else if (component->base == kScs) {
    value = read_scs(offset);
  } else if (component->base == kDwt) {
    value = dwt_.read(offset);
  } else if (component->base == kFpb) {
    value = fpb_.read(offset);
  } else if (component->base == kRomTableBase) {
    value = rom_table_word(config_.type, offset);
  } else {
    value = 0;  // ITM, TPIU: present, not modelled
  }
  return true;
}

// from_core matters to the system control space alone, where the core's own writes to DHCSR and
// DCRSR are dropped.
bool CortexMCore::write_peripheral_word(std::uint32_t address, std::uint32_t value, bool from_core) {
  const std::optional<DebugComponent> component = component_at(config_.type, address);
  if (!component) return false;
  const std::uint32_t offset = address & 0xFFFu;
  // Identification registers are read-only: the write has no effect, but the access still
  // succeeds.
  if (offset >= kIdentificationFirst) return true;
  if (component->base == kScs) {
    write_scs(offset, value, from_core);
  } else if (component->base == kDwt) {
    dwt_.write(offset, value);
  } else if (component->base == kFpb) {
    fpb_.write(offset, value);
  }
  // Writes to the ROM table and to components without a model also end here, accepted and dropped.
  return true;
}

}  // namespace kvemu::cortex_m
