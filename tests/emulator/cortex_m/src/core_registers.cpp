// The core registers by DCRSR selector.
#include "kvemu/cortex_m/cortex_m_core.h"
#include "unicorn_cpu.h"

namespace kvemu::cortex_m {

namespace {
constexpr unsigned kSpecial = 20, kFpscr = 33, kFirstSingle = 64, kLastSingle = 95;

// The engine's register for a plain selector; 0 for none.
int engine_register(unsigned selector, bool fpu) {
  // The engine numbers R0 to R12 consecutively, so selector 5 is R0 + 5.
  if (selector <= 12) return UC_ARM_REG_R0 + static_cast<int>(selector);
  switch (selector) {
    case 13:
      return UC_ARM_REG_SP;
    case 14:
      return UC_ARM_REG_LR;
    case 15:
      return UC_ARM_REG_PC;
    case 16:
      return UC_ARM_REG_XPSR;
    case 17:
      return UC_ARM_REG_MSP;
    case 18:
      return UC_ARM_REG_PSP;
    default:
      break;
  }
  // Without an FPU the floating-point selectors count as missing: they read as 0 and writes to
  // them are dropped.
  if (!fpu) return 0;
  if (selector == kFpscr) return UC_ARM_REG_FPSCR;
  if (selector >= kFirstSingle && selector <= kLastSingle) {
    return UC_ARM_REG_S0 + static_cast<int>(selector - kFirstSingle);
  }
  return 0;
}
}  // namespace

// Selector 20 packs four registers into one word, CONTROL in the top byte down to PRIMASK in the
// lowest: CONTROL 2, BASEPRI 0x40 and PRIMASK 1 give 0x02004001. ARMv6-M leaves the FAULTMASK and
// BASEPRI bytes zero.
std::uint32_t CortexMCore::core_register(unsigned selector) const {
  if (selector == kSpecial) {
    const bool v7m = !is_v6m(config_.type);
    const std::uint32_t faultmask = v7m ? cpu_->reg(UC_ARM_REG_FAULTMASK) & 1u : 0u;
    const std::uint32_t basepri = v7m ? cpu_->reg(UC_ARM_REG_BASEPRI) & 0xFFu : 0u;
    return (cpu_->reg(UC_ARM_REG_CONTROL) & 7u) << 24 | faultmask << 16 | basepri << 8 |
           (cpu_->reg(UC_ARM_REG_PRIMASK) & 1u);
  }
  const int id = engine_register(selector, has_fpu(config_.type));
  if (id == 0) return 0;
  const std::uint32_t value = cpu_->reg(id);
  // Bit 0 is cleared so that the PC reads as the plain address of the instruction.
  return selector == 15 ? value & ~1u : value;
}

void CortexMCore::set_core_register(unsigned selector, std::uint32_t value) {
  if (selector == kSpecial) {
    // Bit 2 of CONTROL belongs to the floating-point context, so a core without an FPU keeps only
    // bits 0 and 1.
    cpu_->set_reg(UC_ARM_REG_CONTROL, (value >> 24) & (has_fpu(config_.type) ? 7u : 3u));
    cpu_->set_reg(UC_ARM_REG_PRIMASK, value & 1u);
    if (!is_v6m(config_.type)) {
      cpu_->set_reg(UC_ARM_REG_FAULTMASK, (value >> 16) & 1u);
      cpu_->set_reg(UC_ARM_REG_BASEPRI, (value >> 8) & 0xFFu);
    }
    return;
  }
  const int id = engine_register(selector, has_fpu(config_.type));
  if (id == UC_ARM_REG_PC) {
    // The PC goes through its own setter, not set_reg. An unknown selector has id 0 and falls
    // through without effect.
    cpu_->set_pc(value & ~1u);
  } else if (id != 0) {
    cpu_->set_reg(id, value);
  }
}

// SP, PC and xPSR are not set here, so the caller has to supply them. LR gets all ones, not zero.
void CortexMCore::clear_core_registers() {
  set_core_register(kSpecial, 0);  // CONTROL first: SP is then the main stack
  for (unsigned selector = 0; selector <= 12; ++selector) set_core_register(selector, 0);
  set_core_register(14, 0xFFFFFFFFu);
  set_core_register(18, 0);
  if (!has_fpu(config_.type)) return;
  set_core_register(kFpscr, 0);
  for (unsigned selector = kFirstSingle; selector <= kLastSingle; ++selector) set_core_register(selector, 0);
}

}  // namespace kvemu::cortex_m
