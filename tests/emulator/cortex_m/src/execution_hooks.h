// Runs the core in slices and turns what the engine reports (each
// instruction, each data access, exceptions, accesses to the private
// peripheral bus) into halt events, sleep, lockup and resets.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <optional>

#include "kvemu/cortex_m/cortex_m_core.h"
#include "spin_skip.h"

namespace kvemu::cortex_m {

class UnicornCpu;

class ExecutionHooks {
 public:
  ExecutionHooks(CortexMCore& core, UnicornCpu& cpu);

  // Executes up to `budget` instructions while the core runs; the number executed.
  std::uint64_t run(std::uint64_t budget);
  bool running() const { return running_; }
  // From a register write made by the executing code: reset once the
  // current instruction is done.
  void request_reset(bool whole_system);

 private:
  static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  static void on_data(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                      void* self);
  static void on_interrupt(uc_engine* uc, std::uint32_t number, void* self);
  static std::uint64_t on_ppb_read(uc_engine* uc, std::uint64_t offset, unsigned size, void* self);
  static void on_ppb_write(uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value,
                           void* self);
  static std::uint64_t on_flash_controller_read(uc_engine* uc, std::uint64_t offset, unsigned size,
                                                void* self);
  static void on_flash_controller_write(uc_engine* uc, std::uint64_t offset, unsigned size,
                                        std::uint64_t value, void* self);

  void watch_data_when_needed();
  void instruction(std::uint32_t address, std::uint32_t size);
  void note_code_page(std::uint32_t address, std::uint32_t size);
  bool stops_at_special(std::uint32_t address, std::uint32_t size);
  // Instructions done, executed or counted in a spin.
  void retire(std::uint64_t instructions = 1);
  bool skip_spin(std::uint32_t address);
  const std::uint8_t* code_at(std::uint32_t address, std::uint32_t size);
  void stop_for(HaltReason reason);
  void lock_up();
  bool debug_enabled() const;
  void settle(bool engine_ok);

  CortexMCore& core_;
  UnicornCpu& cpu_;
  SpinSkip spins_;
  std::uint32_t previous_address_ = 0;  // of the last instruction, to see jumps back
  std::optional<uc_hook> data_hook_;
  std::uint32_t code_base_ = 0, code_size_ = 0;
  const std::uint8_t* code_ = nullptr;
  bool running_ = false;
  // The 4 KiB page whose code was last noted in this run.
  static constexpr std::uint32_t kPageShift = 12, kNoPage = 0xFFFFFFFFu;
  std::uint32_t noted_page_ = kNoPage;
  std::uint64_t budget_ = 0;
  std::uint64_t executed_ = 0;
  HaltReason halt_ = HaltReason::none;
  bool lockup_ = false;
  bool sleep_ = false;
  std::uint32_t wake_pc_ = 0;
  bool reset_ = false;
  bool reset_system_ = false;
};

}  // namespace kvemu::cortex_m
