// Single steps at and inside IT blocks. The engine cannot stop between two
// instructions of one block and skips a failed one without a hook, so a step
// at an IT instruction or at one whose condition fails does what it does (sets
// or advances ITSTATE, moves the PC), and a step at one that passes runs it as
// the block's last one, then puts back the rest of the block.
#include "kvemu/cortex_m/cortex_m_core.h"

#include "execution_hooks.h"
#include "unicorn_cpu.h"

namespace kvemu::cortex_m {

namespace {
// ITSTATE[1:0] sits in xPSR[26:25], ITSTATE[7:2] in xPSR[15:10].
constexpr std::uint32_t kItLowBits = 0x06000000u, kItHighBits = 0x0000FC00u;
// The condition and one instruction left: the low four bits 1000.
constexpr std::uint32_t kItCondition = 0xF0u, kItLastInstruction = 0x08u;

std::uint32_t it_state(std::uint32_t xpsr) { return ((xpsr & kItLowBits) >> 25) | ((xpsr & kItHighBits) >> 8); }

std::uint32_t with_it_state(std::uint32_t xpsr, std::uint32_t it) {
  return (xpsr & ~(kItLowBits | kItHighBits)) | ((it & 0x3u) << 25) | ((it & 0xFCu) << 8);
}

// The architecture's ITAdvance.
std::uint32_t it_advanced(std::uint32_t it) {
  if ((it & 0x7u) == 0) return 0;
  return (it & 0xE0u) | ((it << 1) & 0x1Fu);
}

// The architecture's ConditionPassed on the xPSR flags.
bool condition_passed(std::uint32_t condition, std::uint32_t xpsr) {
  const bool n = (xpsr >> 31) & 1u, z = (xpsr >> 30) & 1u, c = (xpsr >> 29) & 1u, v = (xpsr >> 28) & 1u;
  bool passed = true;
  switch (condition >> 1) {
    case 0: passed = z; break;
    case 1: passed = c; break;
    case 2: passed = n; break;
    case 3: passed = v; break;
    case 4: passed = c && !z; break;
    case 5: passed = n == v; break;
    case 6: passed = n == v && !z; break;
    default: return true;
  }
  return (condition & 1u) != 0 ? !passed : passed;
}

unsigned thumb_size(std::uint16_t first) { return (first >> 11) >= 0x1Du ? 4 : 2; }

bool is_it_instruction(std::uint16_t halfword) { return (halfword & 0xFF00u) == 0xBF00u && (halfword & 0xFu) != 0; }
}  // namespace

bool CortexMCore::step_at_it_block() {
  const std::uint32_t pc = cpu_->reg(UC_ARM_REG_PC) & ~1u;
  const std::uint32_t xpsr = cpu_->reg(UC_ARM_REG_XPSR);
  const std::uint32_t it = it_state(xpsr);
  const std::uint8_t* code = memory_at(pc, 2);
  if (code == nullptr) return false;
  const auto first = static_cast<std::uint16_t>(code[0] | code[1] << 8);
  if (it == 0 && !is_it_instruction(first)) return false;
  if (fpb_.matches(pc) || (first & 0xFF00u) == 0xBE00u) return false;  // the run's hooks halt there
  // The IT instruction itself, or one whose condition fails: the engine would not stop after it.
  if (it == 0 || !condition_passed(it >> 4, xpsr)) {
    cpu_->set_reg(UC_ARM_REG_XPSR, with_it_state(xpsr, it == 0 ? code[0] : it_advanced(it)));
    cpu_->set_pc(pc + (it == 0 ? 2 : thumb_size(first)));
    ++counters_.instructions;
    retired_since_read_ = true;
    return true;
  }
  cpu_->set_reg(UC_ARM_REG_XPSR, with_it_state(xpsr, (it & kItCondition) | kItLastInstruction));
  const std::uint64_t executed = hooks_->run(1);
  const std::uint32_t after = cpu_->reg(UC_ARM_REG_XPSR);
  cpu_->set_reg(UC_ARM_REG_XPSR, with_it_state(after, executed == 0 ? it : it_advanced(it)));
  return true;
}

}  // namespace kvemu::cortex_m
