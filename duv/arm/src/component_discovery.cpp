// Debug component bases of the current core from its ROM table, and the
// architectural addresses for whatever the table did not give.
#include <algorithm>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/rom_table.h"
#include "kv/current_core.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

enum class Slot : std::uint8_t { scs, dwt, fpb, trace, cortex_a_debug, armv8_debug, armv8_cti, none };

struct KnownComponent {
  std::int64_t key;
  Slot slot;
};

constexpr KnownComponent kKnownComponents[] = {
    {0x40CB00B00E0, Slot::scs},
    {0x400B00B00E0, Slot::scs},
    {0x408B00B00E0, Slot::scs},
    {0x402B00B00E0, Slot::dwt},
    {0x40AB00B00E0, Slot::dwt},
    {0x403B00B00E0, Slot::fpb},
    {0x40EB00B00E0, Slot::fpb},
    {0x40BB00B00E0, Slot::fpb},
    {0x4A1B90B0090, Slot::trace},
    {0x423B90B0090, Slot::trace},
    {0x405BC0B0090, Slot::cortex_a_debug},
    {0x407BC0B0090, Slot::cortex_a_debug},
    {0x403BD0B0090, Slot::armv8_debug},
    {0x407BD0B0090, Slot::armv8_debug},
    {0x4A8B90B0090, Slot::armv8_cti},
    {0x406B90B0090, Slot::armv8_cti},
};

// Components with an unknown key get Slot::none, which the store functions below pass over.
Slot slot_of(std::int64_t key) {
  for (const KnownComponent& known : kKnownComponents)
    if (known.key == key) return known.slot;
  return Slot::none;
}

bool is_armv8(arm_core_type type) { return type == cortex_A57 || type == cortex_A53; }

// When the table lists a slot more than once, the last entry wins, because each match overwrites
// the base before it.
void store_cortex_m_bases(core_settings_type& core) {
  for (const TROM_Table_Component& c : rom_components()) {
    switch (slot_of(c.id)) {
      case Slot::scs:
        core.scs_base = c.base;
        break;
      case Slot::dwt:
        core.dwt_base = c.base;
        break;
      case Slot::fpb:
        core.fpb_base = c.base;
        break;
      case Slot::trace:
        core.trace_base = c.base;
        break;
      default:
        break;
    }
  }
}

// Stops at the first match, so a later debug component in the same table does not replace it.
void store_cortex_a_base(core_settings_type& core) {
  for (const TROM_Table_Component& c : rom_components()) {
    if (slot_of(c.id) == Slot::cortex_a_debug) {
      core.debug_base = c.base;
      return;
    }
  }
}

// The table lists the cluster's cores in order, each debug component before
// its CTI: the k-th pair is core k's, whichever core is current. Pairs beyond
// the device's cores are not stored.
void store_armv8_bases() {
  // The clamp keeps the core numbers within the settings that exist: a device count of 0 still
  // allows one core, and a count above kMaxCores is cut to it.
  const std::uint32_t last_core = static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(arm_device_settings().numcores, 1, static_cast<std::int32_t>(kMaxCores)));
  std::uint32_t core = 1;
  for (const TROM_Table_Component& c : rom_components()) {
    const Slot slot = slot_of(c.id);
    if (slot != Slot::armv8_debug && slot != Slot::armv8_cti) continue;
    // With two cores and the order debug, CTI, debug, CTI, debug, the fifth entry arrives when
    // core is already 3, and the scan ends there.
    if (core > last_core) {
      debug_log("ROM table lists more ARMv8 cores than the device has: the rest is ignored.");
      return;
    }
    core_settings_type& settings = core_settings(core);
    if (slot == Slot::armv8_debug) {
      settings.debug_base = c.base;
      continue;
    }
    settings.cti_base = c.base;
    // Only a complete pair moves on to the next core. Marking each such core as discovered spares
    // it a scan of its own when it becomes current.
    if (settings.debug_base != 0 && settings.cti_base != 0) {
      core_runtime(core).components_discovered = true;
      ++core;
    }
  }
}

}  // namespace

// The bases are cleared before the table is read, so a component the table lacks is left at 0,
// which arm_set_default_component_addresses takes as missing. Core types outside the three
// families return with their settings untouched and no table read.
void arm_discover_core_components() {
  if (current_core_runtime().components_discovered || !component_discovery_pending()) return;
  core_settings_type& core = current_core_settings();
  const arm_core_type type = core.core_type;
  if (is_cortex_m_type(type)) {
    core.scs_base = core.dwt_base = core.fpb_base = core.trace_base = 0;
  } else if (type == cortex_A) {
    core.debug_base = 0;
  } else if (is_armv8(type)) {
    core.debug_base = core.cti_base = 0;
  } else {
    return;
  }
  read_ap_rom_table(core.apsel);
  if (is_cortex_m_type(type))
    store_cortex_m_bases(core);
  else if (type == cortex_A)
    store_cortex_a_base(core);
  else
    store_armv8_bases();
}

// Has to run after discovery, which clears the bases again. On Cortex-M each base is judged
// separately, so found addresses stay and only the gaps are filled.
void arm_set_default_component_addresses() {
  core_settings_type& core = current_core_settings();
  const arm_core_type type = core.core_type;
  if (is_cortex_m_type(type)) {
    if (core.scs_base == 0) core.scs_base = 0xE000E000;
    if (core.dwt_base == 0) core.dwt_base = 0xE0001000;
    if (core.fpb_base == 0) core.fpb_base = 0xE0002000;
    // Other Cortex-M types keep a trace base of 0 unless the table supplied one.
    const bool has_trace_port = type == cortex_M3 || type == cortex_M4 || type == cortex_M7;
    if (core.trace_base == 0 && has_trace_port) core.trace_base = 0xE0040000;
  } else if (type == cortex_A) {
    // The debug base alone decides here, and the CTI base is set along with it so that both come
    // from the same default pair.
    if (core.debug_base == 0) core.debug_base = 0xC0088000;
  } else if (is_armv8(type) && core.debug_base == 0) {
    core.debug_base = 0x83210000;
    core.cti_base = 0x83220000;
  }
}

}  // namespace kv::arm
