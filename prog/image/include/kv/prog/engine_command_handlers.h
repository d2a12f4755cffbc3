// The command handlers of the engine's built parts: SS, CS and the results
// record; every other command goes to the library's own set. The assembly
// installs them.
#pragma once

#include "kv/prog/command_handlers.h"

namespace kv::prog {

CommandHandlers& engine_command_handlers();

}  // namespace kv::prog
