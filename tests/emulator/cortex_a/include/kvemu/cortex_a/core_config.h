// What a modelled Cortex-A core is: its memory map, its breakpoint units,
// where its debug registers and ROM table sit on the debug bus, and how it
// behaves in time.
#pragma once

#include <cstdint>
#include <vector>

#include "kvemu/arm/access_port.h"

namespace kvemu::cortex_a {

struct MemoryRegion {
  std::uint32_t base;
  std::uint32_t size;  // a multiple of 4 KiB, as is base
};

// An instruction_delay that never ends: DBGITR instructions never complete.
inline constexpr unsigned kNeverCompletes = ~0u;

struct CoreConfig {
  // The core's memory, reached only through its own loads and stores. The
  // reset vector is at 0. Addresses outside every region abort.
  std::vector<MemoryRegion> ram{{0x00000000, 1024 * 1024}};
  unsigned breakpoint_units = 6;  // 1..16
  unsigned watchpoint_units = 4;  // 1..16, registers only
  // Debug-bus (APB) addresses, 4 KiB aligned: the ROM table the AP's BASE
  // names, and the core's debug registers, which it lists unless told not to.
  std::uint32_t rom_table = 0x80000000;
  std::uint32_t debug_base = 0x80110000;
  bool listed_in_rom_table = true;
  // The OS lock is set at power-on: writes to DBGDSCR, DBGVCR and the
  // breakpoint registers are ignored until DBGOSLAR unlocks it.
  bool os_locked = true;
  // DBGDSCR reads after an instruction issued in the normal DCC mode that
  // still show it unfinished; its effects (registers, DCC flags) come when it
  // finishes. kNeverCompletes: no instruction completes, in either mode.
  unsigned instruction_delay = 0;
  // Instructions a running core executes on each debug-bus access.
  unsigned instructions_per_access = 2000;
};

// The APB-AP the core's debug registers sit behind: BASE names the ROM table,
// every access is 32 bits wide.
arm::MemApConfig apb_ap_config(const CoreConfig& config);

}  // namespace kvemu::cortex_a
