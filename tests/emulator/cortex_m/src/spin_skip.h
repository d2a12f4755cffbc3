// A core that polls memory for something only the debugger will change
// spins in a loop that ends where it began: the same address with the same
// registers, nothing stored, no peripheral touched. From there every pass is
// the same until something outside the core writes, so the rest of a slice
// can be counted in whole passes instead of executed; a partial pass still
// executes, and the count comes out as if every instruction had run.
#pragma once

#include <array>
#include <cstdint>

namespace kvemu::cortex_m {

class UnicornCpu;

class SpinSkip {
 public:
  explicit SpinSkip(UnicornCpu& cpu) : cpu_(cpu) {}

  // A slice begins: what the debugger wrote since the last may change any loop.
  void new_slice() { ++side_effects_; }
  // Something left a mark outside the registers (a store, a peripheral access,
  // an instruction the loop test does not know).
  void side_effect() { ++side_effects_; }
  // Before the instruction at `address`, reached by a jump back, with
  // `executed` instructions done in this slice; the whole passes that fit
  // into `budget`, in instructions, which the caller counts as executed.
  std::uint64_t passes_to_skip(std::uint32_t address, std::uint64_t executed, std::uint64_t budget);

 private:
  // R0-R12, SP, LR and xPSR: the PC is the loop's address.
  static constexpr std::size_t kRegisters = 16;
  using Registers = std::array<std::uint32_t, kRegisters>;
  struct Loop {
    std::uint32_t address = 0;
    bool noted = false;  // registers taken at `executed`
    std::uint64_t executed = 0;
    std::uint64_t side_effects = 0;  // the count when the registers were taken
    Registers registers{};
    unsigned misses = 0;  // passes that ended elsewhere, for backing off
    unsigned arrivals_to_ignore = 0;
  };
  // A few loops at once: a poll loop calls functions that jump back too.
  static constexpr std::size_t kLoops = 4;
  static constexpr unsigned kMostIgnored = 64;

  Loop& loop_at(std::uint32_t address);
  void note(Loop& loop, std::uint64_t executed);
  Registers read_registers() const;

  UnicornCpu& cpu_;
  std::array<Loop, kLoops> loops_{};
  std::size_t next_replaced_ = 0;
  std::uint64_t side_effects_ = 0;
};

}  // namespace kvemu::cortex_m
