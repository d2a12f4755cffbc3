// Runs a core in slices and turns what the engine reports (each
// instruction, exceptions, failed accesses) into halt events (breakpoints,
// halting steps, HLT) and stalls; runs single EDITR instructions on the
// engine, A64 or T32.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

#include "kvemu/armv8/armv8_core.h"

namespace kvemu::armv8 {

class V8Execution {
 public:
  V8Execution(Armv8Core& core, cortex_a::AProfileEngine& engine);

  // Executes up to `budget` instructions while the core runs; the number executed.
  std::uint64_t run(std::uint64_t budget);

  enum class Outcome : std::uint8_t { done, faulted };
  // The instruction at `address` alone (bit 0 set: T32) on the core's registers and memory.
  Outcome execute_one(std::uint64_t address);

 private:
  static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void on_interrupt(uc_engine* uc, std::uint32_t number, void* self);
  void instruction(std::uint64_t address);
  void exception();
  void settle(uc_err result);
  bool can_go_on() const;
  uc_err run_engine();
  bool halts_at(std::uint64_t address);
  // The engine runs an IT block as one unit: a step into one goes through here.
  bool step_in_it_block(uc_err& result);
  bool is_hlt(std::uint64_t address) const;
  bool thumb() const;

  Armv8Core& core_;
  cortex_a::AProfileEngine& engine_;
  bool running_ = false;
  bool executing_one_ = false;
  bool one_started_ = false;
  bool exception_ = false;
  std::uint64_t budget_ = 0;
  std::uint64_t executed_ = 0;
  std::uint64_t current_ = 0;
  HaltReason halt_ = HaltReason::none;
  bool stall_ = false;
};

}  // namespace kvemu::armv8
