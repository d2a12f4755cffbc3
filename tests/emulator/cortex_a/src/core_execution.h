// Runs the core in slices and turns what the engine reports (each
// instruction, exceptions, failed accesses) into halt events and stalls;
// runs single DBGITR instructions on the engine in ARM state.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

#include "kvemu/cortex_a/cortex_a_core.h"

namespace kvemu::cortex_a {

class AProfileEngine;

class CoreExecution {
 public:
  CoreExecution(CortexACore& core, AProfileEngine& engine);

  // Executes up to `budget` instructions while the core runs; the number executed.
  std::uint64_t run(std::uint64_t budget);

  enum class Outcome : std::uint8_t { done, aborted, undefined };
  // The instruction at `address` alone, in ARM state, on the core's registers and memory.
  Outcome execute_one(std::uint32_t address);

 private:
  static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void on_interrupt(uc_engine* uc, std::uint32_t number, void* self);
  void instruction(std::uint32_t address);
  void exception(std::uint32_t number);
  void settle(uc_err result);
  bool thumb() const;
  bool can_go_on() const;
  uc_err run_engine();
  // The engine runs an IT block as one unit: a step into one goes through here.
  bool step_in_it_block(uc_err& result);

  CortexACore& core_;
  AProfileEngine& engine_;
  bool running_ = false;
  bool executing_one_ = false;
  bool one_started_ = false;
  bool exception_ = false;
  std::uint64_t budget_ = 0;
  std::uint64_t executed_ = 0;
  std::uint32_t current_ = 0;
  HaltReason halt_ = HaltReason::none;
  bool stall_ = false;
};

}  // namespace kvemu::cortex_a
