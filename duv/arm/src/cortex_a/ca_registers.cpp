// Core registers through DBGITR and the DCC, with the per-core cache. R0 is
// the scratch register of the PC and CPSR transfers; every memory access
// uses R0 and R1, so both stay dirty while the core is halted.
//
// A transfer that times out gives no value: nothing is cached, the failure
// is logged and raises memory_error_flag, and the cached read answers 0.
#include <string>

#include "ca_internal.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

constexpr std::uint32_t kLastRegister = ca::kCpsr;

cached_register& cached(std::uint32_t number) {
  return core_registers(arm_current_core()).core[number & (kCoreRegisterCount - 1)];
}

bool exists(std::uint32_t number) {
  if (number <= kLastRegister) return true;
  debug_log("DARIVEZE: no core register $" + std::string(hex_byte(static_cast<std::uint8_t>(number)).view()));
  return false;
}

// Cached R0 and R1 go back before the core runs, whatever used them since.
void keep_scratch_registers() {
  for (std::uint32_t scratch : {0u, 1u}) {
    CA_read_core_register(scratch);
    cached_register& r = cached(scratch);
    r.dirty = r.valid;
  }
}

void report_timeout(const char* message, std::uint32_t number) {
  debug_log(message + std::string(hex_byte(static_cast<std::uint8_t>(number)).view()));
  set_memory_error_flag(true);
}

}  // namespace

namespace ca_detail {

std::uint32_t transfer_from_core(std::uint32_t number) {
  if (number == ca::kPc || number == ca::kCpsr) {
    CA_execute_instruction(number == ca::kPc ? ca::op::kMovR0Pc : ca::op::kMrsR0Cpsr);
    number = 0;
  }
  CA_execute_instruction(ca::op::register_to_dcc(number));
  return CA_read_dcc();
}

void transfer_to_core(std::uint32_t number, std::uint32_t value) {
  const std::uint32_t target = number == ca::kPc || number == ca::kCpsr ? 0 : number;
  CA_write_dcc(value);
  CA_execute_instruction(ca::op::dcc_to_register(target));
  if (number == ca::kPc) CA_execute_instruction(ca::op::kMovPcR0);
  if (number == ca::kCpsr) {
    CA_execute_instruction(ca::op::kMsrCpsrR0);
    CA_execute_instruction(ca::op::kIsb);
  }
}

void preserve_scratch_registers() {
  if (current_core_runtime().processor_state == Halted) keep_scratch_registers();
}

}  // namespace ca_detail

namespace {

// The PC read in debug state runs 8 ahead in A32 state and 4 in T32 state.
std::uint32_t halt_address(std::uint32_t pc_read, std::uint32_t cpsr) {
  return pc_read - ((cpsr & ca::kCpsrThumb) != 0 ? 4u : 8u);
}

}  // namespace

bool CA_read_core_register_direct(std::uint32_t number, std::uint32_t& value) {
  value = 0;
  if (!exists(number)) return false;
  try {
    value = ca_detail::transfer_from_core(number);
    return true;
  } catch (const EInstructionTimeout&) {
    report_timeout("Could not read core register ", number);
    return false;
  }
}

bool CA_write_core_register_direct(std::uint32_t number, std::uint32_t value) {
  if (!exists(number)) return false;
  try {
    ca_detail::transfer_to_core(number, value);
    return true;
  } catch (const EInstructionTimeout&) {
    report_timeout("Could not write register ", number);
    return false;
  }
}

std::uint32_t CA_read_core_register(std::uint32_t number) {
  std::uint32_t value = 0;
  if (exists(number)) {
    cached_register& r = cached(number);
    if (r.valid) {
      value = static_cast<std::uint32_t>(r.value);
    } else if (CA_read_core_register_direct(number, value)) {
      r.value = value;
      r.valid = true;
    }
  }
  set_dap_read_value(value);
  return value;
}

void CA_write_core_register(std::uint32_t number, std::uint32_t value) {
  if (!exists(number)) return;
  cached_register& r = cached(number);
  r.value = value;
  r.dirty = true;
  r.valid = true;
}

std::uint32_t CA_read_pc() {
  const std::uint32_t pc = CA_read_core_register(ca::kPc);
  set_current_pc(pc);
  return pc;
}

void CA_write_pc() { CA_write_core_register(ca::kPc, current_pc()); }

bool CA_is_arm_state() { return (CA_read_core_register(ca::kCpsr) & ca::kCpsrThumb) == 0; }

void CA_invalidate_saved_registers() { invalidate_saved_registers(); }

void CA_save_core_registers() {
  DebugLogScope scope("DARIVEZE: CA_save_core_registers");
  keep_scratch_registers();
  std::uint32_t cpsr = 0;
  std::uint32_t pc = 0;
  if (!CA_read_core_register_direct(ca::kCpsr, cpsr)) return;
  cached(ca::kCpsr) = {cpsr, false, true};
  if (!CA_read_core_register_direct(ca::kPc, pc)) return;
  cached(ca::kPc) = {halt_address(pc, cpsr), true, true};
}

// From the top down: the PC and the CPSR go through R0, so R1 and R0 get
// their own values back last.
void CA_restore_core_registers() {
  DebugLogScope scope("DARIVEZE: CA_restore_core_registers");
  const cached_register& cpsr = cached(ca::kCpsr);
  const bool thumb = cpsr.valid && (cpsr.value & ca::kCpsrThumb) != 0;
  for (std::uint32_t n = kCoreRegisterCount; n-- > 0;) {
    cached_register& r = cached(n);
    if (r.dirty) {
      const auto value = static_cast<std::uint32_t>(r.value);
      CA_write_core_register_direct(n, n == ca::kPc && thumb ? value | 1u : value);
    }
    r.valid = false;
    r.dirty = false;
  }
}

}  // namespace kv::arm
