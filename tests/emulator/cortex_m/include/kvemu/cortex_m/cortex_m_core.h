// A Cortex-M core that runs real Thumb code (Unicorn) with its debug block:
// DHCSR/DCRSR/DCRDR/DEMCR, DFSR, AIRCR resets, FPB, DWT, the CoreSight ROM
// table at 0xE00FF000 and the component identification registers. Put it
// behind a MEM-AP (EmulatedTargetConfig::bus) and the device-level models
// (TargetDevice).
//
// Execution is deterministic: a running core executes up to
// `instructions_per_access` instructions at the start of every debugger bus
// access, or `run_for(n)` instructions when a test asks. It stops early on a
// halt event: FPB match or BKPT (PC at the instruction), DWT watchpoint (PC
// after the accessing instruction), WFI/WFE (sleeps until halted), reset
// vector catch, C_STEP. Exceptions and interrupts are not modelled: an
// instruction that would raise one (SVC, UDF, a fault, a store to flash, a
// touched fault hole, BKPT with debug disabled) locks the core up
// (DHCSR S_LOCKUP) until it is halted or reset.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kvemu/arm/access_port.h"
#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/target_device.h"
#include "kvemu/cortex_m/core_config.h"
#include "kvemu/cortex_m/dwt.h"
#include "kvemu/cortex_m/flash_controller.h"
#include "kvemu/cortex_m/fpb.h"

namespace kvemu::cortex_m {

class UnicornCpu;
class ExecutionHooks;

enum class RunState : std::uint8_t { running, halted, sleeping, locked_up, in_reset };

// Why the core last entered the halted state (DFSR names).
enum class HaltReason : std::uint8_t { none, halt_request, step, breakpoint, watchpoint, vector_catch };

struct CoreCounters {
  std::uint64_t instructions = 0;
  std::uint64_t halts = 0;
  std::uint64_t steps = 0;
  std::uint64_t dhcsr_writes = 0;  // with the key
  std::uint64_t resets = 0;
  // Of `instructions`, those counted in whole passes of a polling loop instead of executed.
  std::uint64_t skipped_in_spins = 0;
};

class CortexMCore : public arm::DebugBus, public arm::TargetDevice {
 public:
  static constexpr std::uint32_t kRomTableBase = 0xE00FF000;
  static constexpr std::uint32_t kMemApBase = kRomTableBase | 3u;  // MemApConfig::base

  // Starts out of reset with debug disabled: running from the reset vector
  // of the flash (erased flash locks up at once). Throws
  // std::invalid_argument for regions not 4 KiB aligned, std::runtime_error
  // when the engine cannot be set up.
  explicit CortexMCore(CoreConfig config = {});
  ~CortexMCore() override;
  CortexMCore(const CortexMCore&) = delete;
  CortexMCore& operator=(const CortexMCore&) = delete;

  // The debugger's view; memory and debug registers alike. Flash is
  // writable here (loading). A running core first executes its slice.
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  void mass_erase() override;
  void hold_in_reset(bool asserted) override;
  bool core_halted() const override { return state_ == RunState::halted; }
  bool core_sleeping() const override { return state_ == RunState::sleeping; }
  bool core_sleepdeep() const override;

  // For tests and loaders: memory without running the core; FALSE outside
  // flash and RAM.
  bool load(std::uint32_t address, std::span<const std::uint8_t> bytes);
  bool peek(std::uint32_t address, std::span<std::uint8_t> bytes) const;
  // A system reset, as SYSRESETREQ or a released reset line does.
  void system_reset();
  // Executes up to n instructions if the core runs; the number executed.
  std::uint64_t run_for(std::uint64_t n);

  RunState state() const { return state_; }
  HaltReason last_halt_reason() const { return halt_reason_; }
  const CoreCounters& counters() const { return counters_; }
  const CoreConfig& config() const { return config_; }
  // Null unless the configuration asked for one.
  FlashController* flash_controller() { return flash_controller_.get(); }
  // The core's register by DCRSR selector, as the debugger would read it
  // while halted (any state here); 0 for selectors that do not exist.
  std::uint32_t core_register(unsigned selector) const;

 private:
  friend class ExecutionHooks;
  struct PendingTransfer {
    bool active = false;
    std::uint32_t request = 0;
    unsigned reads_left = 0;
  };

  // Instructions a running core executes before this debugger access.
  enum class AccessKind : std::uint8_t { read, write };
  std::uint64_t access_slice(AccessKind kind);

  // Flash or RAM holding all `size` bytes at `address`, else null.
  std::uint8_t* memory_at(std::uint32_t address, std::uint32_t size);
  const std::uint8_t* memory_at(std::uint32_t address, std::uint32_t size) const;
  bool in_fault_hole(std::uint32_t address, unsigned size) const;
  // Writes drop translated code only where code ran: data buffers cost nothing.
  void note_code_ran(std::uint32_t address, std::uint32_t size);
  void mark_code_changed(std::uint32_t address, std::uint32_t size);
  void forget_changed_code();
  void forget_all_code();

  // The private peripheral bus (0xE0000000..0xE00FFFFF): debug components,
  // system control space, ROM table. FALSE where nothing answers.
  bool read_peripheral(std::uint32_t address, unsigned size, std::uint32_t& value);
  bool write_peripheral(std::uint32_t address, unsigned size, std::uint32_t value, bool from_core);
  bool read_peripheral_word(std::uint32_t address, std::uint32_t& value);
  bool write_peripheral_word(std::uint32_t address, std::uint32_t value, bool from_core);
  std::uint32_t read_scs(std::uint32_t offset);
  void write_scs(std::uint32_t offset, std::uint32_t value, bool from_core);
  std::uint32_t dhcsr_value();
  void write_dhcsr(std::uint32_t value);
  void write_dcrsr(std::uint32_t value);
  void finish_register_transfer();
  void write_aircr(std::uint32_t value);
  void set_core_register(unsigned selector, std::uint32_t value);
  void clear_core_registers();

  void enter_halt(HaltReason reason);
  void step_one();
  // A step at an IT instruction or inside its block; FALSE when the PC is at neither.
  bool step_at_it_block();
  void core_reset();
  void reset_system_control();

  CoreConfig config_;
  // The engine uses these buffers in place: they outlive it.
  std::vector<std::uint8_t> flash_;
  std::vector<std::vector<std::uint8_t>> ram_;
  std::unique_ptr<UnicornCpu> cpu_;
  std::unique_ptr<FlashController> flash_controller_;
  std::unique_ptr<ExecutionHooks> hooks_;
  Fpb fpb_;
  Dwt dwt_;

  RunState state_ = RunState::running;
  HaltReason halt_reason_ = HaltReason::none;
  // Reset sources (line, debug APs) holding the core; it leaves reset when the last lets go.
  unsigned reset_holds_ = 0;
  std::uint32_t dhcsr_control_ = 0;  // C_DEBUGEN, C_HALT, C_STEP, C_MASKINTS
  bool reset_seen_ = false;          // S_RESET_ST until DHCSR is read
  bool retired_since_read_ = false;  // S_RETIRE_ST
  PendingTransfer transfer_;
  std::uint32_t dcrdr_ = 0;
  std::uint32_t demcr_ = 0;
  std::uint32_t dfsr_ = 0;
  std::uint32_t scr_ = 0;
  std::uint32_t vtor_ = 0;
  std::uint32_t aircr_prigroup_ = 0;
  std::vector<std::uint32_t> scs_words_;  // registers that only hold values
  struct ChangedRange {
    std::uint32_t begin = 0xFFFFFFFFu;
    std::uint32_t end = 0;
  };
  std::vector<ChangedRange> changed_code_;  // flash, then each RAM region
  // Per region as above, its 4 KiB pages that code ran from since their code was last dropped.
  std::vector<std::vector<bool>> code_pages_;
  CoreCounters counters_;
  // Clocked execution: the core's time at the last access and the cycles not yet spent.
  std::optional<double> clock_time_us_;
  double pending_cycles_ = 0;
  std::uint64_t clocked_accesses_ = 0;
  AccessKind last_access_ = AccessKind::read;
};

// The MEM-AP a core of this type sits behind: BASE points at its ROM table,
// and an M3's or M4's AHB-AP carries the auto-increment across 4 KiB (1 KiB
// on the others).
arm::MemApConfig mem_ap_config_for(CoreType type);

}  // namespace kvemu::cortex_m
