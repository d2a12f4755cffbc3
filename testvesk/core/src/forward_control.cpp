// Registers, breakpoints, run control and the routines without an export.
#include <string>

#include "forward_common.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

// Fetches the table from the session on each use, so no reference to it is kept between calls.
DebugBindings& debug() { return session_core().debug; }

// Entry log, not-active answer false, the call, "Result = " + TRUE/FALSE.
template <typename Entry, typename... Args>
std::uint8_t boolean_call(const std::string& entry_log, Entry& entry, Args... args) {
  DebugLogScope scope(entry_log);
  if (!routine_active(entry)) {
    log_not_active();
    return 0;
  }
  // The library's byte goes back unchanged and only the log reduces it to TRUE or FALSE: an answer
  // of 255 is logged as true and returned as 255.
  const std::uint8_t answer = entry(args...);
  debug_log(std::string("Result = ") + true_false(answer != 0));
  return answer;
}

// Step, reset, halt and resume all leave the verified flash behind.
template <typename Entry>
std::uint8_t run_control(const char* entry_log, Entry& entry) {
  // Cleared before the entry is checked, so the ranges are gone even when the routine turns out to
  // be inactive and the answer is 0.
  session_core().verified_ranges.clear();
  return boolean_call(entry_log, entry);
}

// The counterpart of boolean_call for entries without arguments or an answer; the caller cannot
// tell an inactive routine from one that ran, only the log shows it.
template <typename Entry>
void internal_call(const char* entry_log, Entry& entry) {
  DebugLogScope scope(entry_log);
  if (!routine_active(entry)) {
    log_not_active();
    return;
  }
  entry();
}

}  // namespace

std::uint8_t forward_control_cache(std::uint32_t address, std::uint32_t size) {
  DebugLogScope scope("Control_Cache Address=" + hex_text(address, 8) + " Size=" + hex_text(size, 8));
  // Without a library nothing was done to the cache: report failure, not success.
  if (!routine_active(debug().control_cache)) {
    log_not_active();
    return 0;
  }
  return debug().control_cache(address, size);
}

std::uint8_t forward_set_breakpoint(std::uint32_t address) {
  return boolean_call("Set_Breakpoint at Address " + hex_text(address, 8), debug().set_breakpoint, address);
}

std::uint8_t forward_rem_breakpoint(std::uint32_t address) {
  // Does the work of boolean_call by hand, because both ways of failing add their likely causes to
  // the log.
  DebugLogScope scope("Rem_Breakpoint at Address " + hex_text(address, 8));
  if (!routine_active(debug().rem_breakpoint)) {
    log_not_active();
    // routine_active folds three conditions into one answer, and these lines take them apart
    // again. An unbound entry and an unloaded library share the first text; a fatal error has its
    // own, and both can appear.
    if (!debug().rem_breakpoint.bound() || !session_core().debug_loaded)
      debug_log("      not assigned(dll_rem_breakpoint)");
    if (vesk_fatal_error()) debug_log("      vesk_data.vesk_fatal_error");
    return 0;
  }
  const std::uint8_t answer = debug().rem_breakpoint(address);
  if (answer == 0) {
    debug_log("Result is False");
    // Seen as a signed number, an address from 0x80000000 upwards is negative, so this marks the
    // upper half of the address space.
    if (static_cast<std::int32_t>(address) < 0) debug_log("      addr < 0");
    // This is a further call into the library with log lines of its own. It is made only after a
    // failed removal, and the answer to return is already stored.
    if (forward_target_running() != 0) debug_log("      Target is Running (debugger running)");
  }
  return answer;
}

// When the routine is inactive, *value keeps what the caller had in it; forward_get_mcu_register
// clears it in its own early return. The result log reads *value whatever the answer, so the
// pointer must not be null.
std::uint8_t forward_get_register(std::uint32_t number, std::uint32_t* value) {
  DebugLogScope scope("Get_Register($" + hex_text(number, 8) + ")");
  if (!routine_active(debug().get_register)) {
    log_not_active();
    return 0;
  }
  const std::uint8_t answer = debug().get_register(number, value);
  debug_log(std::string("Result=") + true_false(answer != 0) + " Value=" + hex_text(*value, 8));
  return answer;
}

std::uint8_t forward_set_register(std::uint32_t number, std::uint32_t value) {
  return boolean_call("Set_Register($" + hex_text(number, 8) + ",$" + hex_text(value, 8) + ")",
                      debug().set_register, number, value);
}

std::uint8_t forward_get_mcu_register(std::uint32_t access, std::uint32_t number, std::uint32_t* value) {
  // Tests the library and the fatal error without routine_active, because here an unbound entry is
  // no failure but leads to the fallback below.
  if (!session_core().debug_loaded || vesk_fatal_error()) {
    *value = 0;
    return 0;
  }
  // The plain register call has no access parameter, so the access argument is dropped on this
  // path. The fallback also writes log lines, which the direct call below does not.
  if (!debug().get_mcu_register.bound()) return forward_get_register(number, value);
  return debug().get_mcu_register(access, number, value);
}

std::uint8_t forward_set_mcu_register(std::uint32_t access, std::uint32_t number, std::uint32_t value) {
  if (!session_core().debug_loaded || vesk_fatal_error()) return 0;
  // Same fallback as for reading: without the MCU entry the number and value go to the plain
  // register routine and access is ignored.
  if (!debug().set_mcu_register.bound()) return forward_set_register(number, value);
  return debug().set_mcu_register(access, number, value);
}

std::uint8_t forward_target_step() { return run_control("Target_Step", debug().target_step); }
std::uint8_t forward_target_reset() { return run_control("Target_Reset", debug().target_reset); }
std::uint8_t forward_target_halt() { return run_control("Target_halt", debug().target_halt); }
std::uint8_t forward_target_resume() { return run_control("Target_Resume", debug().target_resume); }
// Goes to boolean_call directly, since asking must not clear the verified ranges. An inactive
// routine answers 0, which callers read as not running.
std::uint8_t forward_target_running() { return boolean_call("Target_Running", debug().target_running); }

// A 0 can mean no cycles or an inactive routine; only the log tells them apart.
std::uint32_t forward_get_cycles() {
  DebugLogScope scope("Get_Cycles");
  if (!routine_active(debug().get_cycles)) {
    log_not_active();
    return 0;
  }
  const std::uint32_t cycles = debug().get_cycles();
  debug_log("Result = " + std::to_string(cycles));
  return cycles;
}

std::uint8_t forward_special_features(std::uint32_t code, std::uint8_t set, void* value) {
  DebugLogScope scope("special_features");
  if (!routine_active(debug().special_features)) {
    log_not_active();
    return 0;
  }
  const std::uint8_t answer = debug().special_features(code, set, value);
  debug_log(answer != 0 ? "Result = True" : "Result = False");
  return answer;
}

void forward_internal_refresh_cpu_values() {
  internal_call("internal_refresh_cpu_values", debug().internal_refresh_cpu_values);
}
void forward_debug_add_low_level_menus() {
  internal_call("Internal : debug_add_low_level_menus", debug().debug_add_low_level_menus);
}
void forward_save_connection_information_to_ini() {
  internal_call("Internal : Save_connection_information_to_ini", debug().save_connection_information_to_ini);
}
void forward_load_connection_information_from_ini() {
  internal_call("Internal : load_connection_information_from_ini",
                debug().load_connection_information_from_ini);
}

}  // namespace kv::session
