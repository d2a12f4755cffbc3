// Core registers by EDITR instructions and the DCC, in AArch64 (64-bit DCC)
// or AArch32 (T32) state, with the per-core cache; system registers
// through X0/R0; the execution state from EDSCR.
//
// A transfer that times out gives no value: nothing is cached, the failure
// is logged and raises memory_error_flag, and the cached read answers 0.
#include <string>

#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

namespace kv::arm {

using v8_detail::cached;
using v8_detail::execute;
using v8_detail::read_debug;

namespace {

// Counts EDSCR reads that still show RXfull: the hundredth full one makes write_dcc64 throw, so at
// most 99 are tolerated.
constexpr int kDccWritePolls = 100;
// Highest number the cached accessors accept. Larger ones never index the cache: reads answer 0
// and writes are dropped.
constexpr std::uint32_t kLast = v8::kCpsr;
// R0 to R13 move straight through the DCC in T32 state; the stack pointer's own number is served
// by R13.
constexpr std::uint32_t kLastA32 = 13;

// CA_read_dcc polls until TXfull, which proves the transfer has arrived, so the low half must be
// taken first; the high half then comes from DTRRX without another wait. A low half of 0x89ABCDEF
// and a high half of 0x01234567 give 0x0123456789ABCDEF.
std::uint64_t read_dcc64() {
  const std::uint32_t low = CA_read_dcc();
  const std::uint32_t high = read_debug(v8::kDbgDtrRx);
  return std::uint64_t{high} << 32 | low;
}

// Both halves go out queued behind the RXfull check; the next debug-register read sends them.
void write_dcc64(std::uint64_t value) {
  int poll = 0;
  while (v8_detail::read_edscr().rx_full())
    if (++poll == kDccWritePolls) throw EInstructionTimeout("Error: DCC could not be written");
  const core_settings_type& core = current_core_settings();
  const auto ap = static_cast<std::uint8_t>(core.apsel);
  // The two registers swap roles against a read: here DTRRX takes the low half and DTRTX the high
  // half.
  write_ap_register(ap, kApTar, core.debug_base + v8::kDbgDtrRx);
  write_ap_register(ap, kApDrw, static_cast<std::uint32_t>(value));
  write_ap_register(ap, kApTar, core.debug_base + v8::kDbgDtrTx);
  write_ap_register(ap, kApDrw, static_cast<std::uint32_t>(value >> 32));
  queue_sticky_error_check();
}

// SP, PC and CPSR have no direct path to the DCC, so they are first copied into X0 and read from
// there. That destroys the core's X0, which the caller must have saved or must put back.
std::uint64_t a64_read(std::uint32_t n) {
  CA_execute_instruction(v8::a64::kIsb);
  if (n <= 30) {
    CA_execute_instruction(v8::a64::register_to_dcc(n));
    return read_dcc64();
  }
  switch (n) {
    case v8::kSp:
      CA_execute_instruction(v8::a64::kMovX0Sp);
      return a64_read(0);
    case v8::kPc:
      CA_execute_instruction(v8::a64::kMrsX0Dlr);
      return a64_read(0);
    case v8::kCpsr:
      CA_execute_instruction(v8::a64::kMrsX0Dspsr);
      // The DCC transfer is 64 bits wide, but only the low 32 bits are kept for the CPSR.
      return a64_read(0) & 0xFFFFFFFFu;
    default:
      return 0;
  }
}

// The special registers are loaded through X0, which afterwards holds their value instead of its
// own. A caller that writes X0 as well must therefore write it last.
void a64_write(std::uint32_t n, std::uint64_t value) {
  if (n <= 30) {
    write_dcc64(value);
    // Running an instruction starts with a status poll, so the queued DCC halves reach the core
    // before the move that consumes them.
    CA_execute_instruction(v8::a64::kIsb);
    CA_execute_instruction(v8::a64::dcc_to_register(n));
    return;
  }
  switch (n) {
    case v8::kSp:
      a64_write(0, value);
      CA_execute_instruction(v8::a64::kMovSpX0);
      return;
    case v8::kPc:
      a64_write(0, value);
      CA_execute_instruction(v8::a64::kMsrDlrX0);
      return;
    case v8::kCpsr:
      a64_write(0, value & 0xFFFFFFFFu);
      CA_execute_instruction(v8::a64::kMsrDspsrX0);
      return;
    default:
      return;
  }
}

// A single 32-bit DCC word carries the value. PC and CPSR pass through R0 and overwrite it, just
// as X0 is overwritten in AArch64 state.
std::uint32_t a32_read(std::uint32_t n) {
  CA_execute_instruction(v8::t32::kIsb);
  if (n <= kLastA32) {
    CA_execute_instruction(v8::t32::register_to_dcc(n));
    return CA_read_dcc();
  }
  switch (n) {
    case v8::kSp:
      return a32_read(13);
    case v8::kPc:
      CA_execute_instruction(v8::t32::kMrcR0Dlr);
      return a32_read(0);
    case v8::kCpsr:
      CA_execute_instruction(v8::t32::kMrcR0Dspsr);
      return a32_read(0);
    default:
      return 0;
  }
}

void a32_write(std::uint32_t n, std::uint32_t value) {
  if (n <= kLastA32) {
    CA_write_dcc(value);
    CA_execute_instruction(v8::t32::kIsb);
    CA_execute_instruction(v8::t32::dcc_to_register(n));
    return;
  }
  switch (n) {
    case v8::kSp:
      a32_write(13, value);
      return;
    case v8::kPc:
      a32_write(0, value);
      CA_execute_instruction(v8::t32::kMcrR0Dlr);
      return;
    case v8::kCpsr:
      a32_write(0, value);
      CA_execute_instruction(v8::t32::kMcrR0Dspsr);
      return;
    default:
      return;
  }
}

// Only the low byte of the register number reaches the log. The memory error flag is how callers
// that get a plain value learn of the failure.
void report_timeout(const char* message, std::uint32_t number) {
  debug_log(message + std::string(hex_byte(static_cast<std::uint8_t>(number)).view()));
  set_memory_error_flag(true);
}

// PC, SP and CPSR keep their low 32 bits.
std::uint64_t stored_width(std::uint32_t number, std::uint64_t value) {
  return number >= v8::kSp ? value & 0xFFFFFFFFu : value;
}

}  // namespace

namespace v8_detail {

// Chooses the instruction set from the recorded state, not from EDSCR, so that record must match
// the core before any transfer. A timeout leaves as an exception; the raw functions below turn it
// into a result.
std::uint64_t transfer_from_core(std::uint32_t number) {
  return CA5x_is_aarch32() ? a32_read(number) : a64_read(number);
}

void transfer_to_core(std::uint32_t number, std::uint64_t value) {
  if (CA5x_is_aarch32())
    a32_write(number, static_cast<std::uint32_t>(value));
  else
    a64_write(number, value);
}

}  // namespace v8_detail

// Goes past the cache in both directions. The result tells a register that holds 0 from one that
// could not be read, as the value is 0 in both cases.
bool CA5x_raw_read_core_register(std::uint32_t number, std::uint64_t& value) {
  value = 0;
  try {
    value = v8_detail::transfer_from_core(number);
    return true;
  } catch (const EInstructionTimeout&) {
    report_timeout("Could not read core register ", number);
    return false;
  }
}

bool CA5x_raw_write_core_register(std::uint32_t number, std::uint64_t value) {
  try {
    v8_detail::transfer_to_core(number, value);
    return true;
  } catch (const EInstructionTimeout&) {
    report_timeout("Could not write register ", number);
    return false;
  }
}

// A cache hit costs no access to the core. After a failed read the entry stays invalid, so the
// next call tries the core again.
std::uint64_t CA5x_read_core_register(std::uint32_t number) {
  std::uint64_t value = 0;
  if (number <= kLast) {
    cached_register& r = cached(number);
    if (r.valid) {
      value = r.value;
    } else if (CA5x_raw_read_core_register(number, value)) {
      value = stored_width(number, value);
      r.value = value;
      r.valid = true;
    }
  }
  // Runs for hits, failures and numbers out of range too, and passes on the low 32 bits only.
  set_dap_read_value(static_cast<std::uint32_t>(value));
  return value;
}

// Changes the cache alone; the core gets the value when CA5x_restore_core_registers writes the
// dirty entries before a restart.
void CA5x_write_core_register(std::uint32_t number, std::uint64_t value) {
  if (number > kLast) return;
  cached_register& r = cached(number);
  r.value = stored_width(number, value);
  r.valid = true;
  r.dirty = true;
}

// Also makes the PC read here the current one. The result is signed, so a PC of 0x80001000 comes
// back as -2147479552.
std::int32_t CA5x_read_pc() {
  const auto pc = static_cast<std::uint32_t>(CA5x_read_core_register(v8::kPc));
  set_current_pc(pc);
  return static_cast<std::int32_t>(pc);
}

void CA5x_write_pc() { CA5x_write_core_register(v8::kPc, current_pc()); }

// The result speaks only for the number's range; a transfer that times out shows in the memory
// error flag.
bool CA5x_read_core_register64(std::int32_t number, std::uint64_t& value) {
  value = 0;
  if (number < 0 || static_cast<std::uint32_t>(number) > kLast) return false;
  value = CA5x_read_core_register(static_cast<std::uint32_t>(number));
  return true;
}

bool CA5x_write_core_register64(std::int32_t number, std::uint64_t value) {
  if (number < 0 || static_cast<std::uint32_t>(number) > kLast) return false;
  CA5x_write_core_register(static_cast<std::uint32_t>(number), value);
  return true;
}

// X0/R0 carries the value and gets its own back.
std::uint64_t CA5x_read_system_register(std::uint32_t id) {
  const bool aarch32 = CA5x_is_aarch32();
  execute(v8::a64::kIsb, v8::t32::kIsb);
  // Taken from the core, not from the cache, because X0 may have served as scratch since the halt
  // and the cache holds the program's value.
  const std::uint64_t saved = v8_detail::transfer_from_core(0);
  execute(v8::a64::read_system_register(id), v8::t32::read_system_register(id));
  std::uint64_t value = v8_detail::transfer_from_core(0);
  if (aarch32) value &= 0xFFFFFFFFu;
  v8_detail::transfer_to_core(0, saved);
  return value;
}

void CA5x_write_system_register(std::uint32_t id, std::uint64_t value) {
  const std::uint64_t saved = v8_detail::transfer_from_core(0);
  v8_detail::transfer_to_core(0, value);
  execute(v8::a64::write_system_register(id), v8::t32::write_system_register(id));
  v8_detail::transfer_to_core(0, saved);
}

// Looks up the register width of the exception level the core is at now, and records it in the
// slot for `mode`. It does not select that slot: CA5x_set_mode_arch_state does, and
// CA5x_is_aarch32 then follows it.
void CA5x_detect_execution_state(mode_arch_state_type mode) {
  const v8::Edscr edscr = v8_detail::read_edscr();
  const aarch_type state = edscr.aarch64_at(edscr.el()) ? Armv8_AARCH64 : Armv8_AARCH32;
  coreRunTimeVariablesType& runtime = current_core_runtime();
  (mode == Armv8_DEBUG_AARCH ? runtime.debug_aarch : runtime.user_aarch) = state;
}

void CA5x_set_mode_arch_state(mode_arch_state_type mode) { current_core_runtime().mode_arch_state = mode; }

bool CA5x_is_aarch32() {
  const coreRunTimeVariablesType& runtime = current_core_runtime();
  const aarch_type state =
      runtime.mode_arch_state == Armv8_DEBUG_AARCH ? runtime.debug_aarch : runtime.user_aarch;
  return state == Armv8_AARCH32;
}

// The Thumb bit comes from the cached CPSR, so after a halt this reflects the state the core
// halted in.
bool CA5x_is_a32_state() { return (CA5x_read_core_register(v8::kCpsr) & v8::kCpsrThumb) == 0; }

void CA5x_invalidate_saved_registers() { invalidate_saved_registers(); }

// X0 and X1 go back before the core runs, whatever used them since; so do
// the PC and the CPSR, which the raise to EL3 and the return leave UNKNOWN.
void CA5x_save_core_registers_after_halt() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_save_core_registers_after_halt");
  for (std::uint32_t scratch : {0u, 1u}) {
    CA5x_read_core_register(scratch);
    // A scratch register that could not be read stays clean; marking it dirty would later write a
    // made-up 0 to the core.
    cached(scratch).dirty = cached(scratch).valid;
  }
  for (std::uint32_t n = 2; n <= 30; ++n) CA5x_read_core_register(n);
  // These come after X0 is in the cache, since reading them can overwrite it. The raw read
  // replaces the entry even if one was already valid.
  for (const std::uint32_t n : {v8::kCpsr, v8::kPc, v8::kSp}) {
    std::uint64_t value = 0;
    if (!CA5x_raw_read_core_register(n, value)) continue;
    // PC and CPSR are marked dirty and valid, SP only valid, so SP is written back only if
    // something changes it.
    cached(n) = {stored_width(n, value), n != v8::kSp, true};
  }
  debug_log("Registers saved.");
}

// From the top down: PC, SP and CPSR go through register 0, which gets its own value back last.
void CA5x_restore_core_registers() {
  // The test decrements before the body runs, so n goes from kCoreRegisterCount - 1 down to 0
  // without wrapping inside the loop.
  for (std::uint32_t n = kCoreRegisterCount; n-- > 0;) {
    cached_register& r = cached(n);
    if (r.dirty) CA5x_raw_write_core_register(n, r.value);
    // The halted test takes an invalid PC entry as the sign of a new halt, so clearing it here is
    // what makes the next halt save the registers again.
    r.valid = false;
    r.dirty = false;
  }
}

}  // namespace kv::arm
