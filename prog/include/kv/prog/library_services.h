// Small services every library of the stack has, in the programming
// library's form: the text of a command result, the pass-through of a menu
// operation to the host, and the terminate path.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/menu_commands.h"
#include "kv/short_str.h"

namespace kv::prog {

// 0 and 2 "command_executed_no_error", 1 "command_executed_with_error",
// -1 "command_unrecognized", anything else "INVALID COMMAND RESULT - ACK!".
ShortStr255 command_result_text(std::int32_t code);

// One target state (a target_state_type code) and its text onto the state
// ring of every core. The debug engine keeps a single ring, core 1's, so the
// entry lands there once (a repeat of the newest entry is skipped).
void push_target_state_all_cores(std::int32_t state, std::string_view text);

using enum kv::menu_command_type;

// The host menu callback of the interface-state record (offset 265), called
// with the operation, the item, the address of a short-string copy of the
// caption, the value and the context; its answer unchanged. 0 without a
// record or callback.
using HostMenuCallback = std::int32_t (*)(std::int32_t operation, std::int32_t item, const void* caption,
                                          std::int32_t value, void* context);
std::int32_t host_menu_operation(menu_command_type operation, std::int32_t item, std::string_view caption,
                                 std::int32_t value, void* context);

// Ends the current line, script or run: records the exit code (0 becomes 1),
// sets quit_requested and the three abort requests and raises
// CommandException("Exiting Application..."). The exception flag at 282 is
// left to the export guard.
[[noreturn]] void terminate_program(std::int32_t exit_code);
[[noreturn]] void raise_terminate_program();
std::int32_t library_exit_code();

}  // namespace kv::prog
