// The vector accelerator behind a JTAG-AP port: one TAP with a 16-bit debug
// instruction register in front of one or more vector cores (scalar control
// processor, computational units, condition registers and stack), their
// shared memory and a small program the scalar processor runs.
//
// Debug instruction = core << 11 | code (a core number the model lacks
// makes the TAP a 1-bit bypass). Codes with a data register: 0 data (32
// bits), 1 address (32; selecting it loads the PC into it), 2 debug command
// (64), 3 status (16, bit 0 halted, read only). Codes that act when the
// instruction is updated: 17 halt, 18 run, 20 single step (halted only),
// 21 execute the debug command (halted only; refused ones are counted),
// 66 memory word at the address register into the data register, 67 data
// register to that word (the low two address bits are ignored), 32/36/40/44
// set breakpoint 0..3 at the address register, 34/38/42/46 clear breakpoint
// and watchpoint 0..3, 128 + 16·n watch reads and 129 + 16·n watch writes
// of the address register's word with watchpoint n. Before every update of
// the instruction register each running core executes
// `instructions_per_access` instructions.
//
// Debug commands (64 bits; see debug_commands.cpp for the table) move values
// between the data register, the scalar registers, the flag, the PC, vector
// elements, overflow flags, condition registers and the condition stack.
// Any other value is kept in unknown_commands() and does nothing.
//
// The program (load_program) is the model's own: the debug interface has no
// instruction set. Each instruction takes 4 bytes of program address; a PC
// without an instruction stops the core (halted, end_of_program). A running
// core stops before an instruction at a breakpoint, and after a load or
// store that a watchpoint of its kind covers. Scalar register 0 reads 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/jtag_tap.h"

namespace kvemu::vector_core {

inline constexpr unsigned kScalarRegisters = 32;
inline constexpr unsigned kVectors = 8;
inline constexpr unsigned kConditionRegisters = 4;
inline constexpr unsigned kConditionStackEntries = 8;
inline constexpr unsigned kComparators = 4;

struct Instruction {
  enum class Op : std::uint8_t { add_immediate, load, store, branch };
  Op op = Op::add_immediate;
  unsigned reg = 0;
  std::uint32_t operand = 0;  // immediate, data address or branch target

  static Instruction add(unsigned reg, std::uint32_t immediate) {
    return {Op::add_immediate, reg, immediate};
  }
  static Instruction load(unsigned reg, std::uint32_t address) { return {Op::load, reg, address}; }
  static Instruction store(unsigned reg, std::uint32_t address) { return {Op::store, reg, address}; }
  static Instruction branch(std::uint32_t target) { return {Op::branch, 0, target}; }
};

enum class HaltReason : std::uint8_t { none, halt_request, step, breakpoint, watchpoint, end_of_program };

struct Watchpoint {
  std::uint32_t address = 0;
  bool on_write = false;  // else on read
  bool operator==(const Watchpoint&) const = default;
};

struct CoreState {
  std::array<std::uint32_t, kScalarRegisters> scalar{};
  bool flag = false;
  std::uint32_t pc = 0;
  // elements[v][cu], overflow[cu].
  std::array<std::vector<std::uint16_t>, kVectors> elements;
  std::vector<std::uint8_t> overflow;
  std::array<std::uint32_t, kConditionRegisters> condition{};
  std::array<std::uint32_t, kConditionStackEntries> condition_stack{};
  std::uint8_t stack_pointer = 0;

  bool halted = false;
  HaltReason last_halt = HaltReason::none;
  std::array<std::optional<std::uint32_t>, kComparators> breakpoints{};
  std::array<std::optional<Watchpoint>, kComparators> watchpoints{};

  std::uint32_t data = 0;
  std::uint32_t address = 0;
  std::uint64_t command = 0;
};

struct VectorCoreConfig {
  unsigned cores = 2;
  unsigned cu_count = 96;
  // The unit number the condition-register commands must carry.
  std::uint8_t vector_unit = 0;
  std::uint32_t reset_pc = 0;
  unsigned instructions_per_access = 4;
};

class VectorCoreTap : public arm::JtagTap {
 public:
  explicit VectorCoreTap(VectorCoreConfig config = {});

  unsigned ir_length() const override { return 16; }
  void update_ir(std::uint64_t instruction) override;
  unsigned dr_length() const override;
  std::uint64_t capture_dr() override;
  void update_dr(std::uint64_t value) override;
  void test_logic_reset() override { selected_ = kNoInstruction; }

  const VectorCoreConfig& config() const { return config_; }
  CoreState& core(unsigned n) { return cores_.at(n); }
  arm::SparseMemory& memory() { return memory_; }

  void load_program(std::uint32_t address, const std::vector<Instruction>& program);
  // Running cores execute up to n instructions each.
  void run_for(unsigned n);
  // While held, every core is in reset (neither running nor halted); on
  // release each restarts at reset_pc, running, with cleared registers,
  // units and comparators. Memory and the program stay.
  void hold_in_reset(bool asserted);
  bool in_reset() const { return in_reset_; }

  // Debug instructions as updated, commands as executed, commands refused
  // because the core ran, and commands no table entry matched.
  const std::vector<std::uint16_t>& instructions() const { return instructions_; }
  const std::vector<std::uint64_t>& executed_commands() const { return executed_; }
  std::size_t refused_commands() const { return refused_; }
  const std::vector<std::uint64_t>& unknown_commands() const { return unknown_; }

 private:
  static constexpr std::uint16_t kNoInstruction = 0xFFFF;

  CoreState* selected_core();
  unsigned selected_code() const { return selected_ & 0x7FFu; }
  void act(CoreState& core, unsigned code);
  void execute_command(CoreState& core);
  void restart(CoreState& core);
  void run(CoreState& core, unsigned instructions);
  // Executes the instruction at the PC; why the core stops after it, if it does.
  std::optional<HaltReason> execute_one(CoreState& core);
  static bool watched(const CoreState& core, std::uint32_t address, bool write);
  std::uint32_t memory_word(std::uint32_t address);
  void set_memory_word(std::uint32_t address, std::uint32_t value);

  VectorCoreConfig config_;
  std::vector<CoreState> cores_;
  arm::SparseMemory memory_;
  std::map<std::uint32_t, Instruction> program_;
  std::uint16_t selected_ = kNoInstruction;
  bool in_reset_ = false;
  std::vector<std::uint16_t> instructions_;
  std::vector<std::uint64_t> executed_;
  std::size_t refused_ = 0;
  std::vector<std::uint64_t> unknown_;
};

}  // namespace kvemu::vector_core
