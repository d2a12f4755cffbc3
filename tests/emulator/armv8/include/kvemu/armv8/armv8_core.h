// One ARMv8-A core of the cluster: real A64 code (or A32/T32 code for a core
// in AArch32 state) runs on Unicorn, with the external debug registers a
// debugger reaches through the cluster's APB-AP: EDSCR (STATUS, EL, RW, NS,
// ERR, HDE, MA, ITE, the DCC flags and overrun flags), EDECR (reset catch,
// halting step), EDESR, EDRCR, the DCC, EDITR, the OS lock (OSLAR_EL1,
// EDPRSR), the software lock (EDLAR/EDLSR), EDDFR and the breakpoint units.
// Its CTI (owned by the cluster) drives the two trigger inputs: the debug
// request, held until the CTI acknowledges it, and the restart request.
//
// Debug state: every instruction written to EDITR runs on the core's own
// registers and memory. The engine runs it (A64, or T32 in AArch32 state),
// except what the debug architecture defines for debug state alone, which
// the model does itself: the DCC moves (MSR/MRS DBGDTR_EL0, DBGDTRTX_EL0,
// DBGDTRRX_EL0; MCR/MRC p14, 0, Rt, c0, c5, 0), DLR_EL0 and DSPSR_EL0 (and
// their AArch32 forms), DCPS<n>, DRPS and AArch32 ERET, and the system
// registers that hold the exception level, security state and MMU setting
// (SCTLR_ELx, SCR_EL3, SPSR_ELx, ELR_ELx, CurrentEL; SCTLR and SCR banked
// as AArch32 banks them). DCPS<n>, DRPS and ERET leave DLR_EL0, DSPSR_EL0
// and the target level's ELR and SPSR UNKNOWN, as the architecture says: a
// debugger that leaves them so and restarts sees the core stall. A failed
// load or store, an instruction the engine refuses or a system register
// the current level may not reach sets EDSCR.ERR; while ERR is set EDITR
// and memory access mode do nothing. Memory access mode: each DBGDTRTX_EL0
// read loads the word at X0/R0 into the DCC and each DBGDTRRX_EL0 write
// stores one there, X0/R0 advancing by 4.
//
// The exception level, security state and the SCTLR/SCR values are the
// model's: the engine runs every level's code the same way (without
// translation), and keeps one bank of SP (and LR in AArch32 state).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kvemu/armv8/cluster_config.h"

namespace kvemu::cortex_a {
class AProfileEngine;
}

namespace kvemu::armv8 {

class SharedRam;
class V8Execution;
struct DebugInstruction;

enum class RunState : std::uint8_t { running, halted, stalled, in_reset };
enum class HaltReason : std::uint8_t {
  none,
  external_request,
  breakpoint,
  halting_step,
  reset_catch,
  hlt_instruction
};

struct CoreCounters {
  std::uint64_t instructions = 0;  // executed while running
  std::uint64_t halts = 0;
  std::uint64_t restarts = 0;
  std::uint64_t resets = 0;
  std::uint64_t issued = 0;              // EDITR instructions issued
  std::uint64_t memory_mode_loads = 0;   // words loaded by DBGDTRTX_EL0 reads in memory access mode
  std::uint64_t memory_mode_stores = 0;  // words stored by DBGDTRRX_EL0 writes in memory access mode
};

// Register numbers of the test accessors.
inline constexpr unsigned kSp = 31;
inline constexpr unsigned kPc = 32;      // while halted: the restart address (DLR)
inline constexpr unsigned kPstate = 33;  // while halted: DSPSR; AArch32: the CPSR

// System registers the model keeps. In AArch32 state sctlr_el1 is the
// non-secure SCTLR, sctlr_el3 the secure one and scr_el3 the SCR.
enum class SystemRegister : std::uint8_t { sctlr_el1, sctlr_el2, sctlr_el3, scr_el3 };

class Armv8Core {
 public:
  // Out of reset, running from the reset address at the start level.
  // Throws std::invalid_argument for a configuration it cannot model,
  // std::runtime_error when the engine cannot be set up.
  Armv8Core(const CoreConfig& config, const ClusterConfig& cluster, SharedRam& ram);
  ~Armv8Core();
  Armv8Core(const Armv8Core&) = delete;
  Armv8Core& operator=(const Armv8Core&) = delete;

  // The debug block, 32-bit registers by offset.
  std::uint32_t read_debug_register(std::uint32_t offset);
  void write_debug_register(std::uint32_t offset, std::uint32_t value);
  // Trigger inputs from the CTI.
  void set_debug_request(bool asserted);
  bool debug_request() const { return debug_request_; }
  void restart_request();
  // Held: the core stops; released: it restarts at the reset address (and
  // halts there on reset catch). The debug registers keep their values.
  void hold_in_reset(bool asserted);
  // Executes up to n instructions if the core runs; the number executed.
  std::uint64_t run_for(std::uint64_t n);

  const CoreConfig& config() const { return config_; }
  bool aarch64() const { return config_.state == ExecutionState::aarch64; }
  RunState state() const { return state_; }
  HaltReason last_halt_reason() const { return halt_reason_; }
  const CoreCounters& counters() const { return counters_; }
  unsigned el() const;
  // The security state of the current level (EL3 is secure).
  bool non_secure() const;
  // 0-30 X0-X30 (AArch32: 0-14 R0-R14), kSp, kPc, kPstate; 0 for others.
  std::uint64_t core_register(unsigned number) const;
  // While halted kPc and kPstate set DLR and DSPSR; while not, the PC and
  // the processor state (level, AArch32 mode and T bit) the core runs on with.
  void set_core_register(unsigned number, std::uint64_t value);
  std::uint64_t system_register(SystemRegister r) const;
  void set_system_register(SystemRegister r, std::uint64_t value);
  // From now on (kNeverCompletes: no instruction completes).
  void set_instruction_delay(unsigned delay) { instruction_delay_ = delay; }
  // While on, every instruction issued through EDITR is kept, in order.
  void keep_issued_instructions(bool on);
  const std::vector<std::uint32_t>& issued_instructions() const { return issued_; }

 private:
  friend class V8Execution;

  // External debug.
  std::uint32_t edscr_value();
  void write_edscr(std::uint32_t value);
  std::uint32_t read_dtrtx();
  void write_dtrrx(std::uint32_t value);
  void write_itr(std::uint32_t value);
  bool writes_locked(std::uint32_t offset) const;
  bool memory_access_mode() const;
  void memory_mode_load();
  void memory_mode_store();

  // Debug state.
  void issue(std::uint32_t opcode);
  void execute(std::uint32_t opcode);
  bool execute_debug_state_instruction(std::uint32_t opcode);
  void execute_on_engine(std::uint32_t opcode);
  std::uint32_t scratch_slot(std::uint32_t opcode);
  void put_scratch_word(std::uint32_t slot, std::uint32_t word);
  void fill_scratch_page();
  bool read_system(const DebugInstruction& d, std::uint64_t& value);
  bool write_system(const DebugInstruction& d, std::uint64_t value);
  std::uint64_t* system_slot(const DebugInstruction& d);
  void change_level(unsigned el, std::uint32_t aarch32_mode);
  void make_unknown_after_level_change(unsigned el);
  void return_from_level();
  bool unknown(std::uint64_t value) const;
  // The level a PSR value names, and the processor state taken from it.
  unsigned psr_level(std::uint32_t psr) const;
  void apply_psr(std::uint32_t psr);
  std::uint64_t reg(unsigned n) const;
  void set_reg(unsigned n, std::uint64_t value);
  std::uint32_t pstate() const;

  // Run control.
  std::uint64_t run(std::uint64_t budget);
  void enter_halt(HaltReason reason, std::uint64_t restart_address);
  void restart();
  bool restart_state_valid(std::uint32_t psr) const;
  bool thumb() const { return !aarch64() && thumb_; }
  void core_reset();
  bool breakpoint_event(std::uint64_t address) const;
  std::uint64_t engine_pc() const;
  void forget_changed_code();

  CoreConfig config_;
  unsigned instruction_delay_;
  unsigned instructions_per_access_;
  SharedRam& ram_;
  std::size_t ram_watcher_;
  std::vector<std::uint8_t> scratch_;
  std::unique_ptr<cortex_a::AProfileEngine> engine_;
  std::unique_ptr<V8Execution> execution_;

  RunState state_ = RunState::running;
  HaltReason halt_reason_ = HaltReason::none;
  bool in_reset_ = false;
  bool debug_request_ = false;
  bool step_active_ = false;  // halting step armed at the last restart
  bool stepped_ = false;      // ... and its instruction ran

  // Processor state the model keeps.
  unsigned el_ = 3;
  std::uint32_t mode_ = 0;  // AArch32 mode
  std::uint32_t daif_ = 0;
  bool sp_el_ = true;   // AArch64 SPSel
  bool thumb_ = false;  // AArch32: T32 code runs
  std::uint64_t dlr_ = 0;
  std::uint32_t dspsr_ = 0;
  std::array<std::uint64_t, 4> spsr_{};
  std::array<std::uint64_t, 4> elr_{};
  std::array<std::uint64_t, 4> sctlr_{};
  std::uint64_t scr_ = 0;

  // External debug state.
  std::uint32_t edscr_control_ = 0;
  std::uint32_t sticky_ = 0;
  std::uint32_t edecr_ = 0;
  std::uint32_t edesr_ = 0;
  std::uint32_t dtr_rx_ = 0;
  std::uint32_t dtr_tx_ = 0;
  bool rx_full_ = false;
  bool tx_full_ = false;
  unsigned completion_wait_ = 0;
  std::uint32_t pending_opcode_ = 0;
  bool os_locked_ = true;
  bool software_locked_ = true;
  bool sticky_reset_ = true;
  std::vector<std::uint64_t> bvr_;
  std::vector<std::uint32_t> bcr_;

  std::unordered_map<std::uint32_t, std::uint32_t> slots_;
  bool keep_issued_ = false;
  std::vector<std::uint32_t> issued_;
  CoreCounters counters_;
};

}  // namespace kvemu::armv8
