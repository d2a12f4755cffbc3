// The session's exports: start, command lines, the error reset, the end.
#include <cstring>
#include <string>

#include "kv/command_exception.h"
#include "kv/host_record_binding.h"
#include "kv/kstring.h"
#include "kv/prog/command_handlers.h"
#include "kv/prog/command_language.h"
#include "kv/prog/programming_session.h"
#include "kv/prog/session_state.h"
#include "kv/trace_log.h"
#include "prog_guard.h"

using kv::prog::byte_of;
using kv::prog::guarded_procedure;

namespace kv::prog {
namespace {

constexpr std::size_t kLineCapacity = 255;
constexpr std::int32_t kUnexpectedException = 98;

bool refuse_start(const char* why) {
  debug_log(std::string("prog_init_interface: ") + why);
  return false;
}

bool start_interface(const callback_struct_type* callbacks, std::int32_t value) noexcept {
  if (callbacks == nullptr) return refuse_start("no callback record");
  vesk_data_struct* record = callbacks->vesk_data_struct_ptr;
  if (record == nullptr) return refuse_start("no interface-state record");
  // One transient failure must not fail every later start.
  record->exception_flag = 0;
  try {
    set_host_value(value);
    install_host_callbacks(host_callbacks_of(*callbacks));
    set_interface_record(record);
    prepare_interface_record(*record);
    set_quit_requested(false);
    guarded_procedure("prog_load_connection_information_from_ini", load_connection_information);
    apply_device_settings(*record);
    if (!quit_requested()) start_programming_session();
    return true;
  } catch (const CommandException&) {
    publish_programming_error(programming_error_code());
    log_exception_banner("COMMANDWARNING!!! (prog_init_interface)!!!!  PROG EXCEPTION OCCURED");
  } catch (...) {
    note_unexpected_exception("prog_init_interface");
  }
  return false;
}

// Reads at most 255 characters of the caller's text, never past its end.
ShortStr255 copy_of_line(const char* line) {
  if (line == nullptr) return ShortStr255();
  return ShortStr255(std::string_view(line, ::strnlen(line, kLineCapacity)));
}

std::string head_of(std::string_view line) { return trim_string(upper_case(line.substr(0, 2))); }

void dispatch(std::string_view line) {
  set_command_line_buffer(line);
  command_choice();
}

// A verified module whose trim byte is still erased gets its trim value, when the host asks for it.
bool trim_after_verify() {
  const vesk_data_struct* record = interface_record();
  return trim_string(upper_case(command_line_buffer().view())) == "VC" && programming_error_code() == 0 &&
         record != nullptr && record->do_trim != 0 && command_handlers().trim_value_to_program();
}

// After a CM line the host may ask for its partition command.
void partition_after_choose_module() {
  const vesk_data_struct* record = interface_record();
  if (record == nullptr || record->do_partitioning == 0 || record->partition_param == 0) return;
  dispatch("PA " + hex_word(record->partition_param));
}

// False for a WA line, which is not run and leaves the record's code alone.
bool run_line(const char* text) {
  try {
    set_command_line_buffer(copy_of_line(text).view());
    const std::string head = head_of(command_line_buffer().view());
    if (head == "WA") return false;
    debug_log("prog_execute_command is calling usr_pickwindow_response;");
    command_choice();
    if (trim_after_verify()) dispatch("PT");
    if (head_of(command_line_buffer().view()) == "CM") partition_after_choose_module();
  } catch (const CommandException&) {
    // The code internal_prog_halt recorded is the result.
  } catch (...) {
    if (programming_error_code() == 0) set_programming_error_code(kUnexpectedException);
    note_unexpected_exception("prog_execute_command");
  }
  return true;
}

std::int32_t execute_line(const char* text) noexcept {
  if (debug_log_active()) debug_log("prog_execute_command(" + copy_of_line(text) + ")");
  if (!run_line(text)) return 0;
  const std::int32_t result = programming_error_code();
  publish_programming_error(result);
  if (debug_log_active())
    debug_log("prog_execute_command result : result=" + std::to_string(result) +
              " prog_programming_error=" + std::to_string(result));
  return result;
}

}  // namespace
}  // namespace kv::prog

KV_EXPORT std::uint8_t prog_init_interface(callback_struct_type* callbacks, std::int32_t host_value) {
  return byte_of(kv::prog::start_interface(callbacks, host_value));
}

KV_EXPORT void prog_close_interface() {
  guarded_procedure("prog_close_interface", kv::prog::end_programming_session);
}

KV_EXPORT std::int32_t prog_execute_command(const char* command_line) {
  return kv::prog::execute_line(command_line);
}

KV_EXPORT void prog_clear_programming_error() {
  guarded_procedure("prog_clear_programming_error", [] {
    kv::prog::set_quit_requested(false);
    kv::prog::clear_abort_requests();
    kv::prog::set_programming_error_code(0);
    kv::prog::publish_programming_error(0);
  });
}
