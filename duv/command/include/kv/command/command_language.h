// The command language as the debug library's command runner: what
// execute_command hands its lines to.
#pragma once

#include "kv/engine/command_runner.h"

namespace kv::command {

// The runner of this library copy (kv::engine::CommandRunner).
kv::engine::CommandRunner& command_language_runner();
// Installs it for execute_command; the library's load routine calls it.
void install_command_language();

}  // namespace kv::command
