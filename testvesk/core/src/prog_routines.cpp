/*
 * Passes calls from the session on to the entries of the programming library. An entry runs only
 * if routine_active accepts it, which tests the debug library's loaded flag rather than
 * prog_loaded; the binding of the entry itself shows whether the programming library offers it.
 * Most calls log their name first and then a note if the entry is inactive.
 */
#include "kv/session/prog_routines.h"
#include "kv/kstring.h"

#include <string>

#include "forward_common.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

ProgBindings& prog() { return session_core().prog; }

template <typename Entry>
void internal_call(const char* name, Entry& entry) {
  debug_log(std::string("Internal : ") + name);
  if (!routine_active(entry)) {
    log_not_active();
    return;
  }
  entry();
}

// The record has no programming-window flag, so the window is never shown.
void window_call(const char* name, DynEntry<void()>& entry) {
  debug_log(std::string("Internal : ") + name);
  // The entry is looked at only to log whether it is active; it is not called.
  if (!routine_active(entry)) log_not_active();
}

}  // namespace

void prog_save_connection_information_to_ini() {
  internal_call("Prog_Save_connection_information_to_ini", prog().prog_save_connection_information_to_ini);
}
void prog_load_connection_information_from_ini() {
  internal_call("prog_load_connection_information_from_ini",
                prog().prog_load_connection_information_from_ini);
}
void prog_done_adding_bytes_to_storage() {
  internal_call("prog_done_adding_bytes_to_storage", prog().prog_done_adding_bytes_to_storage);
}
void prog_hide_main_window() { window_call("prog_hide_main_window", prog().prog_hide_main_window); }
void prog_show_main_window() { window_call("prog_show_main_window", prog().prog_show_main_window); }
void prog_clear_object_info() { internal_call("prog_clear_object_info", prog().prog_clear_object_info); }
void prog_clear_programming_error() {
  internal_call("prog_clear_programming_error", prog().prog_clear_programming_error);
}

void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t byte) {
  // An inactive entry drops the byte without a log line, and the caller gets no sign of it.
  if (routine_active(prog().prog_add_byte_to_data_storage))
    prog().prog_add_byte_to_data_storage(address, byte);
}

std::int32_t prog_execute_command(std::string_view command) {
  // A string_view need not end in a NUL, so the copy supplies the terminated text the library
  // entry takes.
  const std::string line(command);
  debug_log("Prog_Execute_Command (" + line + ")");
  if (!routine_active(prog().prog_execute_command)) {
    log_not_active();
    // The same value could come from the library itself; in the log that one appears as a result
    // of FFFFFFFF, this one as a routine that is not active.
    return -1;
  }
  const std::int32_t result = prog().prog_execute_command(line.c_str());
  debug_log(" Result = " + hex_text(static_cast<std::uint32_t>(result), 8));
  return result;
}

}  // namespace kv::session
