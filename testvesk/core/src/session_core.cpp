/*
 * Keeps the session's core state in one object that the accessors reach through g_core. reset_core
 * is handed to that object as the way to put the state back to its start. The mode names need no
 * state and come from two parallel tables.
 */
#include "kv/session/session_core.h"

#include <array>

#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::session {
namespace {

void reset_core(SessionCore& core) {
  // Bindings go before the libraries close, so that none outlives a library it may point into.
  core.debug.unbind();
  core.dialog.unbind();
  core.prog.unbind();
  core.debug_library.close();
  core.dll_prog_handle.close();
  core.resident_prog_library.close();
  // The cast limits the assignment to the SessionFlags base and leaves the handles alone.
  static_cast<SessionFlags&>(core) = SessionFlags{};
}

UnitState<SessionCore> g_core{&reset_core};

constexpr std::array<const char*, 6> kLongNames = {"No Mode Selected",    "Full Chip Simulation",
                                                   "CPU Only Simulation", "In-Circuit Simulation",
                                                   "In-Circuit Debug",    "No Mode"};
constexpr std::array<const char*, 6> kShortNames = {"NONE", "FCS", "CPUSIM", "ICS", "DUV", "NOMODE"};

const char* mode_name(const std::array<const char*, 6>& names, current_debug_mode_type mode) {
  // A mode of 6 or more gives the NOMODE entry instead of a read past the table.
  return mode < names.size() ? names[mode] : names[NOMODE];
}

}  // namespace

SessionCore& session_core() { return *g_core; }

ShortStr50 debug_mode_long_name(current_debug_mode_type mode) {
  return ShortStr50(mode_name(kLongNames, mode));
}
ShortStr50 debug_mode_short_name(current_debug_mode_type mode) {
  return ShortStr50(mode_name(kShortNames, mode));
}

bool vesk_fatal_error() {
  const vesk_data_struct* record = g_core->vesk_data;
  // No record counts as a fatal error, so set_vesk_fatal_error(false) cannot clear that state.
  return record == nullptr || record->exception_flag != 0;
}

void set_vesk_fatal_error(bool on) {
  if (g_core->vesk_data != nullptr) g_core->vesk_data->exception_flag = on ? 1 : 0;
}

void session_debug_log_sink(const char* line) {
  if (line != nullptr) debug_log(line);
}

const std::string& device_description_folder() { return g_core->description_folder; }

}  // namespace kv::session
