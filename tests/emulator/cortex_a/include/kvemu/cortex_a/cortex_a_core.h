// A Cortex-A (ARMv7-A) core that runs real A32 and T32 code (Unicorn) with
// the memory-mapped v7 debug registers a debugger reaches through an APB-AP:
// DBGDIDR, DBGVCR, DBGDSCR with the DCC flags, sticky exceptions and the DCC
// access modes, DBGDTRRX/DBGDTRTX, DBGITR, DBGDRCR, the breakpoint units
// (address match and mismatch), the OS lock, the identification registers
// and a ROM table that lists the debug registers. Put it behind a MEM-AP
// (EmulatedTargetConfig::bus with apb_ap_config) and the reset line
// (EmulatedTargetConfig::device).
//
// In debug state every instruction written to DBGITR runs on the core's own
// registers and memory: Unicorn executes it in ARM state, except what the
// debug architecture defines for debug state alone, which the model does
// itself: the coprocessor 14 DCC transfers (MCR/MRC p14, 0, Rt, c0, c5, 0 and
// LDC/STC p14, c5), reads of the PC (MOV Rd, PC: the restart address plus 8 in
// ARM state, plus 4 in Thumb state), writes of the PC (MOV PC, Rm: sets the
// restart address, the state stays) and the T bit of MRS/MSR CPSR. A data
// abort sets the sticky synchronous abort, an undefined instruction the
// sticky undefined flag; while one is set DBGITR instructions are not issued.
//
// Execution is deterministic: a running core executes up to
// `instructions_per_access` instructions at the start of every debug-bus
// access, or `run_for(n)` when a test asks, and stops early at a halt event:
// a halt request, a breakpoint or mismatch (with halting debug enabled), a
// BKPT instruction, reset vector catch. Exceptions are not modelled: an
// instruction that would take one (SVC, UDF, an abort) stalls the core on
// it until a halt request or reset.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/target_device.h"
#include "kvemu/cortex_a/core_config.h"

namespace kvemu::cortex_a {

class AProfileEngine;
class CoreExecution;

enum class RunState : std::uint8_t { running, halted, stalled, in_reset };
enum class HaltReason : std::uint8_t { none, halt_request, breakpoint, bkpt_instruction, vector_catch };

struct CoreCounters {
  std::uint64_t instructions = 0;  // executed while running
  std::uint64_t halts = 0;
  std::uint64_t restarts = 0;
  std::uint64_t resets = 0;
  std::uint64_t issued = 0;            // DBGITR instructions issued
  std::uint64_t dtrtx_reads = 0;       // in the normal and stall modes
  std::uint64_t dtrtx_fast_reads = 0;  // in fast mode, each issuing DBGITR again
  std::uint64_t dtrrx_fast_writes = 0;
  std::uint64_t dcc_loads = 0;   // LDC p14, c5 words loaded from memory
  std::uint64_t dcc_stores = 0;  // STC p14, c5 words stored
};

class CortexACore : public arm::DebugBus, public arm::TargetDevice {
 public:
  // Starts out of reset with debug disabled, running from address 0. Throws
  // std::invalid_argument for a configuration it cannot model,
  // std::runtime_error when the engine cannot be set up.
  explicit CortexACore(CoreConfig config = {});
  ~CortexACore() override;
  CortexACore(const CortexACore&) = delete;
  CortexACore& operator=(const CortexACore&) = delete;

  // The debug bus: the ROM table and the debug registers, 32-bit accesses
  // only; FALSE (a bus error) elsewhere. A running core first executes its slice.
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  // No flash: nothing to erase.
  void mass_erase() override {}
  // Held: the core stops; released: it restarts at the reset vector (and
  // halts there when reset vector catch and halting debug are on). The debug
  // registers keep their values across it.
  void hold_in_reset(bool asserted) override;
  bool core_halted() const override { return state_ == RunState::halted; }
  bool core_sleeping() const override { return false; }
  bool core_sleepdeep() const override { return false; }

  // For tests and loaders: memory without running the core; FALSE outside RAM.
  bool load(std::uint32_t address, std::span<const std::uint8_t> bytes);
  bool peek(std::uint32_t address, std::span<std::uint8_t> bytes) const;
  // Executes up to n instructions if the core runs; the number executed.
  std::uint64_t run_for(std::uint64_t n);

  RunState state() const { return state_; }
  HaltReason last_halt_reason() const { return halt_reason_; }
  const CoreCounters& counters() const { return counters_; }
  const CoreConfig& config() const { return config_; }
  // 0-14 R0-R14 of the current mode, 15 the PC (while halted the restart
  // address), 16 the CPSR; 0 for other numbers.
  std::uint32_t core_register(unsigned number) const;
  // For tests, while halted: 15 sets the restart address, 16 the CPSR with its T bit.
  void set_core_register(unsigned number, std::uint32_t value);
  // The value the last MOV PC, Rm in debug state carried, before the
  // restart address dropped its low bits.
  std::uint32_t last_pc_write() const { return last_pc_write_; }
  // While on, every instruction issued through DBGITR is kept, in order.
  void keep_issued_instructions(bool on);
  const std::vector<std::uint32_t>& issued_instructions() const { return issued_; }

 private:
  friend class CoreExecution;

  std::uint8_t* memory_at(std::uint32_t address, std::uint32_t size);
  const std::uint8_t* memory_at(std::uint32_t address, std::uint32_t size) const;
  bool load_word(std::uint32_t address, std::uint32_t& value) const;
  bool store_word(std::uint32_t address, std::uint32_t value);
  void forget_changed_code();

  // Debug bus.
  std::uint32_t read_debug_register(std::uint32_t offset);
  void write_debug_register(std::uint32_t offset, std::uint32_t value);
  std::uint32_t dscr_value();
  void write_dscr(std::uint32_t value);
  void write_drcr(std::uint32_t value);
  std::uint32_t read_dtrtx();
  void write_dtrrx(std::uint32_t value);
  void write_itr(std::uint32_t value);
  bool fast_mode() const;
  bool halting_debug() const;
  bool sticky_exception() const;

  // Debug state: issuing and executing DBGITR instructions.
  void issue(std::uint32_t opcode);
  void execute(std::uint32_t opcode);
  bool execute_debug_state_instruction(std::uint32_t opcode);
  void execute_on_engine(std::uint32_t opcode);
  std::uint32_t scratch_slot(std::uint32_t opcode);
  std::uint32_t reg(unsigned n) const;
  void set_reg(unsigned n, std::uint32_t value);
  std::uint32_t cpsr() const;

  // Run control.
  std::uint64_t run(std::uint64_t budget);
  void enter_halt(HaltReason reason, std::uint32_t pc);
  void restart();
  void core_reset();
  bool breakpoint_event(std::uint32_t address) const;

  CoreConfig config_;
  // The engine uses these buffers in place: they outlive it.
  std::vector<std::vector<std::uint8_t>> ram_;
  std::vector<std::uint8_t> scratch_;
  std::unique_ptr<AProfileEngine> engine_;
  std::unique_ptr<CoreExecution> execution_;

  RunState state_ = RunState::running;
  HaltReason halt_reason_ = HaltReason::none;
  bool in_reset_ = false;
  std::uint32_t restart_pc_ = 0;
  bool thumb_ = false;  // the T bit while halted
  // ITSTATE while halted; the instructions run in debug state leave the engine's
  // copy changed, so a restart puts this one back.
  std::uint32_t it_state_ = 0;
  std::uint32_t last_pc_write_ = 0;

  std::uint32_t dscr_control_ = 0;
  std::uint32_t sticky_ = 0;
  std::uint32_t moe_ = 0;
  bool restarted_ = false;
  std::uint32_t dtr_rx_ = 0;
  std::uint32_t dtr_tx_ = 0;
  bool rx_full_ = false;
  bool tx_full_ = false;
  std::uint32_t latched_itr_ = 0;
  bool itr_latched_ = false;
  unsigned completion_wait_ = 0;
  std::uint32_t pending_opcode_ = 0;
  std::uint32_t vcr_ = 0;
  bool os_locked_ = true;
  std::vector<std::uint32_t> bvr_, bcr_, wvr_, wcr_;

  std::unordered_map<std::uint32_t, std::uint32_t> slots_;
  struct ChangedRange {
    std::uint32_t begin = 0xFFFFFFFFu;
    std::uint32_t end = 0;
  };
  ChangedRange changed_code_;
  bool keep_issued_ = false;
  std::vector<std::uint32_t> issued_;
  CoreCounters counters_;
};

}  // namespace kvemu::cortex_a
