// The engine's numbered messages: the debugger message table (66 texts, shown
// as error lines) and the interpreter message table (73 texts, each an error
// or an information), both exactly as users and scripts know them.
//
// Interpreter messages stay silent until the connect sequence has run.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::engine {

inline constexpr std::uint32_t kDebuggerMessageCount = 66;
inline constexpr std::uint16_t kInterpreterMessageCount = 73;
// The entry shown for a debugger message number outside 1..66.
inline constexpr std::uint32_t kInvalidErrorCallMessage = 8;

enum class MessageClass : std::uint8_t { error, information };

struct InterpreterMessage {
  MessageClass message_class;
  std::string_view text;
};

// Entry n (1..66); any other number gives entry 8.
std::string_view debugger_message(std::uint32_t n);
// Entry n (1..73); nullptr for any other number.
const InterpreterMessage* interpreter_message(std::uint16_t n);

// Debugger message n as an error line to the host (not to the log file);
// nothing while status output is suppressed.
void show_message(std::uint32_t n);
// Interpreter message n: an error line, or an information text that the next
// status output continues (it also reaches the log file); a text ending in
// "." is followed by an empty status line. Message 4 is never shown.
void show_interpreter_message(std::uint16_t n);

bool interpreter_messages_enabled();
void set_interpreter_messages_enabled(bool enabled);

}  // namespace kv::engine
