// What a modelled ARMv8-A cluster is: its shared memory, its cores (each
// in AArch64 or AArch32 state, with a debug block and a CTI on the debug bus),
// the ROM table that lists them, and how the cores behave in time.
#pragma once

#include <cstdint>
#include <vector>

#include "kvemu/arm/access_port.h"
#include "kvemu/cortex_a/core_config.h"

namespace kvemu::armv8 {

using kvemu::cortex_a::MemoryRegion;

// An instruction_delay that never ends: EDITR instructions never complete.
inline constexpr unsigned kNeverCompletes = ~0u;

enum class ExecutionState : std::uint8_t { aarch64, aarch32 };

struct CoreConfig {
  // Every exception level of the core uses this state.
  ExecutionState state = ExecutionState::aarch64;
  // Cortex-A53 (debug part 0xD03) or Cortex-A57 (0xD07).
  bool cortex_a57 = false;
  // Where the core starts after a reset.
  std::uint32_t reset_address = 0;
  // The level and security state the core's software runs at after a
  // reset, as if boot code had handed over (3: none did; EL3 is secure).
  unsigned start_el = 3;
  bool start_non_secure = false;
  unsigned breakpoint_units = 6;  // 2..16
  // Debug-bus addresses of the debug block and the CTI, 4 KiB aligned.
  std::uint32_t debug_base = 0;
  std::uint32_t cti_base = 0;
};

struct ClusterConfig {
  // Shared by the cores, reached only through their own loads and stores;
  // addresses outside every region abort. Multiples of 4 KiB.
  std::vector<MemoryRegion> ram{{0x00000000, 2 * 1024 * 1024}};
  // The first core in AArch64 state at 0, the second in AArch32 state at 1 MiB.
  std::vector<CoreConfig> cores{
      {ExecutionState::aarch64, false, 0x00000000, 3, false, 6, 0x80010000, 0x80020000},
      {ExecutionState::aarch32, false, 0x00100000, 3, false, 6, 0x80110000, 0x80120000},
  };
  // The ROM table the AP's BASE names; it lists each core's debug block,
  // then its CTI.
  std::uint32_t rom_table = 0x80000000;
  // The OS lock is set at power-on (debug registers ignore writes until
  // OSLAR_EL1 clears it), and so are the software locks of the debug blocks
  // and CTIs (until their LAR gets the key).
  bool os_locked = true;
  bool software_locked = true;
  // EDSCR reads after an instruction issued through EDITR that still show
  // ITE clear; kNeverCompletes: no instruction completes.
  unsigned instruction_delay = 0;
  // Instructions each running core executes on each debug-bus access.
  unsigned instructions_per_access = 2000;
};

// The APB-AP the debug blocks sit behind: BASE names the ROM table, every
// access is 32 bits wide.
arm::MemApConfig apb_ap_config(const ClusterConfig& config);

}  // namespace kvemu::armv8
