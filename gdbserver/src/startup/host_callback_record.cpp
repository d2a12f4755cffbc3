// The callbacks through which the libraries reach the server, and the record
// that carries them. No exception leaves a callback: the library then keeps
// its default.
#include <cstring>

#include "kv/gdbserver/library_wait.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/settings_requests.h"
#include "kv/process_info.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct CallbackState {
  // All three members sit in one static record, so the pointers handed out below stay usable after
  // the call that returned them.
  callback_struct_type record{};
  std::string answer;  // the last answer, alive until the next request
  std::string program_path = kv::program_path();
};

CallbackState& state() {
  static UnitState<CallbackState> s;
  return *s;
}

// A null pointer becomes an empty view, because building a string_view from null is undefined.
std::string_view text_of(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace

void record_program_path(std::string path) { state().program_path = std::move(path); }

// Each call clears and refills the same record, so a pointer from an earlier call sees the new
// contents and a value stored there by a caller is lost.
callback_struct_type* server_callback_record() {
  callback_struct_type& record = state().record;
  record = callback_struct_type{};
  record.log_output = log_output_callback;
  record.write_setting = write_setting_callback;
  record.read_setting = read_setting_callback;
  record.get_folder = folder_callback;
  record.abort_requested = abort_requested_callback;
  return &record;
}

extern "C" {

// The buffer works both ways: it brings in the default value and takes the answer, cut to fit.
void read_setting_callback(const char* section, const char* key, std::int32_t max_length, char* buffer) {
  if (!buffer || max_length <= 0) return;
  try {
    // The bounded length stops at max_length when the default fills the buffer with no terminator.
    const std::string default_value(buffer, ::strnlen(buffer, static_cast<std::size_t>(max_length)));
    std::string& answer = state().answer;
    answer = read_setting(text_of(section), text_of(key), default_value);
    // One byte is kept for the terminator: with max_length 8, a ten-character answer is cut to 7.
    const std::size_t length = std::min(answer.size(), static_cast<std::size_t>(max_length) - 1);
    std::memcpy(buffer, answer.data(), length);
    buffer[length] = '\0';
  } catch (...) {
  }
}

void write_setting_callback(const char* section, const char* key, const char* value) {
  try {
    write_setting(text_of(section), text_of(key), text_of(value));
  } catch (...) {
  }
}

std::uint8_t log_output_callback(const char* line) {
  try {
    const std::string_view text = text_of(line);
    // The first character is dropped before printing; the empty test is needed because substr(1)
    // on an empty view throws.
    write_message(MessageLevel::plain, text.empty() ? text : text.substr(1));
  } catch (...) {
  }
  return 1;
}

// The pointer is good only until record_program_path replaces the string.
const char* folder_callback() { return state().program_path.c_str(); }

std::uint8_t abort_requested_callback() { return take_waiting_client_interrupt() ? 1 : 0; }

}  // extern "C"

}  // namespace kv::gdbserver
