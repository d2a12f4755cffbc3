/*
 * Shows numbered debugger and interpreter messages; the first kind is held back by the general
 * suppression of status output, the second by a switch kept here that starts off.
 */
#include <string>

#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::engine {
namespace {

constexpr std::uint16_t kPresetBreakpointMessage = 4;

struct MessageState {
  bool interpreter_messages_enabled = false;
};

MessageState& state() {
  static UnitState<MessageState> s;
  return *s;
}

}  // namespace

bool interpreter_messages_enabled() { return state().interpreter_messages_enabled; }
void set_interpreter_messages_enabled(bool enabled) { state().interpreter_messages_enabled = enabled; }

void show_message(std::uint32_t n) {
  if (status_output_suppressed()) return;
  host_error_writeln(debugger_message(n));
}

void show_interpreter_message(std::uint16_t n) {
  // The preset breakpoint message is dropped even while interpreter messages are enabled.
  if (!state().interpreter_messages_enabled || n == kPresetBreakpointMessage) return;
  const InterpreterMessage* message = interpreter_message(n);
  if (message == nullptr) {
    debug_log("show_interpreter_message: no message " + std::to_string(n));
    return;
  }
  if (message->message_class == MessageClass::error)
    host_error_writeln(message->text);
  else
    write_status_text(message->text);
  // A text that ends in a full stop is followed by an empty status line, for errors as well.
  if (message->text.ends_with('.')) write_status_line("");
}

}  // namespace kv::engine
