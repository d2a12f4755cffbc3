// What the programming engine needs of the target to download and run code:
// memory, core registers, a run that ends at a halt (a breakpoint, a BKPT, a
// halt request) within a time-out, the halt itself and the reset lines. Every
// call acts on the back end's current core through the per-core dispatch, so
// it serves every core family; a failed access is a result, never a guess.
#pragma once

#include <cstdint>
#include <span>

#include "kv/arm/arm_core_model.h"

namespace kv::prog::target {

// Memory. A read or write that the link or the target refused gives false
// (and leaves the back end's memory-error flag set for the caller's log).
bool read_long(std::uint32_t address, std::uint32_t& value);
bool write_long(std::uint32_t address, std::uint32_t value);
bool write_halfword(std::uint32_t address, std::uint16_t value);
bool read_block(std::uint32_t address, std::span<std::uint8_t> bytes);
bool write_block(std::uint32_t address, std::span<const std::uint8_t> bytes);

// Core registers by the back end's numbers (0..15 R0..R15, 16 xPSR/CPSR).
bool read_register(std::uint32_t number, std::uint32_t& value);
bool write_register(std::uint32_t number, std::uint32_t value);
inline constexpr std::uint32_t kStackPointer = 13;
inline constexpr std::uint32_t kProgramCounter = 15;

// Run control.
bool is_halted();
// Asks the core to stop; true once it reports halted.
bool halt();
void resume();
// Sets the PC and lets the core run from `entry`.
bool start_at(std::uint32_t entry);

// not_started: the PC could not be written or the run not sent.
enum class RunEnd : std::uint8_t { halted, timed_out, aborted, not_started };
// Waits for the running core to halt, at most `timeout_ms` on the time base;
// `abort_requested` (may be null) is asked between polls. A core still running
// at the time-out is left running: the caller decides whether to halt it.
RunEnd wait_for_halt(std::uint32_t timeout_ms, bool (*abort_requested)() = nullptr);
// start_at, then wait_for_halt.
RunEnd run_until_halt(std::uint32_t entry, std::uint32_t timeout_ms, bool (*abort_requested)() = nullptr);

// Hardware breakpoints by comparator (1-based); the address of a Thumb
// routine may carry bit 0, which is dropped.
void set_breakpoint(std::uint32_t address, std::uint32_t comparator);
void remove_breakpoint(std::uint32_t comparator);

// Reset lines: `hold_in_reset` drives all resets low, `release_reset` high.
void hold_in_reset();
void release_reset();

// The full entry into debug of core 1 (force_background_mode_on_core).
bool enter_debug();

}  // namespace kv::prog::target
