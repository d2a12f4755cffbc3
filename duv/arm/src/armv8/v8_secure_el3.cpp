// The halt and restart steps: at a halt the core goes to EL3 in the secure
// state with the MMU off, so that every debugger access sees all of memory
// by its physical address; before it runs again it gets back its SCTLR,
// its SCR and the level it halted at.
#include <string>

#include "kv/arm/shift_queue.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

namespace kv::arm {

namespace {

struct El3Registers {
  std::uint32_t scr;
  std::uint32_t sctlr;
};

El3Registers el3_registers() {
  if (CA5x_is_aarch32()) return {v8::kScrA32, v8::kSctlrA32};
  return {v8::kScrEl3, v8::kSctlrEl3};
}

// DCPS3 left the EL3 SPSR UNKNOWN: the return takes the state the core halted in.
void return_to_halted_level() {
  const cached_register& cpsr = v8_detail::cached(v8::kCpsr);
  if (CA5x_is_aarch32()) {
    if (cpsr.valid) {
      v8_detail::transfer_to_core(0, cpsr.value);
      CA_execute_instruction(v8::t32::kMsrSpsrR0);
    }
    CA_execute_instruction(v8::t32::kEret);
    return;
  }
  if (cpsr.valid) CA5x_write_system_register(v8::kSpsrEl3, cpsr.value);
  CA_execute_instruction(v8::a64::kDrps);
}

}  // namespace

void CA5x_enter_secure_el3() {
  coreRunTimeVariablesType& runtime = current_core_runtime();
  if (v8_detail::read_edscr().el() < 3) {
    runtime.raised_to_el3 = true;
    v8_detail::execute(v8::a64::kDcps3, v8::t32::kDcps3);
  }
  CA5x_set_mode_arch_state(Armv8_DEBUG_AARCH);
  CA5x_detect_execution_state(Armv8_DEBUG_AARCH);
  const El3Registers el3 = el3_registers();
  runtime.saved_scr = CA5x_read_system_register(el3.scr);
  CA5x_write_system_register(el3.scr, runtime.saved_scr & ~v8::kScrNs);
  runtime.saved_sctlr = CA5x_read_system_register(el3.sctlr);
  CA5x_write_system_register(el3.sctlr, runtime.saved_sctlr & ~v8::kSctlrM);
}

// SCTLR goes back before SCR: in AArch32 state SCR.NS chooses which SCTLR
// bank the write reaches, and the saved value is the secure one.
bool CA5x_leave_secure_el3() {
  coreRunTimeVariablesType& runtime = current_core_runtime();
  try {
    const El3Registers el3 = el3_registers();
    CA5x_write_system_register(el3.sctlr, runtime.saved_sctlr);
    CA5x_write_system_register(el3.scr, runtime.saved_scr);
    if (runtime.raised_to_el3) return_to_halted_level();
    runtime.raised_to_el3 = false;
    return true;
  } catch (const EInstructionTimeout& timeout) {
    debug_log(std::string("Could not return the core to the state it halted in: ") + timeout.what());
    set_memory_error_flag(true);
    return false;
  }
}

}  // namespace kv::arm
