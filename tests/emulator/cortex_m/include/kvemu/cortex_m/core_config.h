// What a modelled Cortex-M core is: its type (and so its CPUID, debug
// components and register set), its memory map and its comparators.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kvemu::cortex_m {

enum class CoreType : std::uint8_t { m0, m0plus, m3, m4, m7 };

struct MemoryRegion {
  std::uint32_t base;
  std::uint32_t size;  // a multiple of 4 KiB, as is base
};

// Both ends inclusive.
struct AddressRange {
  std::uint32_t first;
  std::uint32_t last;
};

// A core that keeps pace with a clock instead of executing a fixed slice:
// before each debugger access a running core executes the cycles its clock
// gives for the time since the previous access. Each access itself lasts
// `access_microseconds` of the core's time on top of the host's clock, so
// two accesses in one exchange are apart too, as on a real link.
struct ClockedExecution {
  std::function<std::int64_t()> now_microseconds;  // the host's (fake) clock
  std::function<double()> megahertz;               // the core clock; an oscillator model may drive it
  // The average cost of an instruction; the DWT cycle counter counts cycles.
  double cycles_per_instruction = 1.0;
  double access_microseconds = 1.0;
  // At most this much of the clock's time is made up at one access (0: all of
  // it): a host too slow for the rate leaves the core behind instead of
  // spending ever longer on each access.
  double most_microseconds_per_access = 0;
  // Cycles saved up before the core is started at a write, and at a read
  // (0: at every access): each start of the engine costs far more than an
  // instruction, so a core on the host's clock runs in slices of at least
  // this much, a little late at most. The first read after writes runs every
  // cycle that is due, so that a status polled right after a command sees the
  // core as far as its clock.
  double least_cycles_per_run = 0;
  double least_cycles_per_read = 0;
};

// The one rate of every core that keeps pace with the host's real clock (the
// scripted probes' cores a server runs on, the benchmarks): an instruction a
// cycle at this clock, each debugger access 1 us of the core's time, at most
// 1 ms made up at one access, slices of at least 256 us (4096 cycles) at
// writes and 16 us (256 cycles) at reads.
inline constexpr double kRealTimeMegahertz = 16.0;
ClockedExecution real_time_execution();

// `count` sectors of `size` bytes each, following the previous run.
struct SectorRun {
  std::uint32_t count;
  std::uint32_t size;
};

// The flash controller model (flash_controller.h).
struct FlashControllerConfig {
  std::uint32_t register_base = 0x400E0000;  // one 4 KiB page
  // From the flash base on; the runs must cover the flash exactly. Empty: 4 KiB sectors.
  std::vector<SectorRun> sectors;
  // Durations in instructions of the core: at kRealTimeMegahertz (above) a
  // program operation lasts 1 us, a sector erase 25 us, a mass erase 125 us.
  std::uint32_t program_instructions = 16;
  std::uint32_t sector_erase_instructions = 400;
  std::uint32_t mass_erase_instructions = 2000;
  // A checksum reads this many flash bytes an instruction (one 128-bit line
  // of the array a cycle), so 256 KiB take 16,384 instructions, 1 ms at
  // kRealTimeMegahertz.
  std::uint32_t checksum_bytes_per_instruction = 16;
  // RAM whose debugger writes join the trace (an algorithm's buffers), so a
  // test sees them in order with the flash operations.
  std::vector<AddressRange> traced_debugger_writes;
  // Flash bytes whose programming with `key` lifts the protection of every
  // sector; none when the key is empty. The key is a whole number of words.
  std::uint32_t unlock_address = 0;
  std::vector<std::uint8_t> unlock_key;
};

struct CoreConfig {
  CoreType type = CoreType::m4;
  MemoryRegion flash{0x00000000, 256 * 1024};
  // Read/write memory; parts with split SRAM add {0x1FFF0000, 64 KiB} in front.
  std::vector<MemoryRegion> ram{{0x20000000, 64 * 1024}};
  // Addresses that fault for the debugger and lock the core up when it touches them.
  std::vector<AddressRange> fault_holes;
  unsigned fpb_code_comparators = 6;
  unsigned fpb_literal_comparators = 2;
  unsigned fpb_revision = 0;
  // DHCSR reads after a DCRSR write that still show S_REGRDY clear (a slow core).
  unsigned register_transfer_delay = 0;
  // Instructions a running core executes on each debugger access.
  unsigned instructions_per_access = 2000;
  // Replaces instructions_per_access when set.
  std::optional<ClockedExecution> clocked;
  // Without one the flash can be written only by the debugger.
  std::optional<FlashControllerConfig> flash_controller;
  // A loop that polls memory and changes nothing is counted in whole passes
  // instead of executed, with the same outcome; FALSE executes every pass.
  bool skip_spins = true;
};

// The defaults of a core type: comparators and FPB revision as the part has them.
CoreConfig default_config(CoreType type);

std::uint32_t cpuid_of(CoreType type);
// ARMv6-M (M0, M0+): no FAULTMASK/BASEPRI, BPU instead of FPB, no ITM/TPIU.
bool is_v6m(CoreType type);
bool has_fpu(CoreType type);

}  // namespace kvemu::cortex_m
