// The command handlers of the algorithm's parts: CM, RE's initialisation
// and the dropping of what the algorithm file set; every other command goes
// to the engine's handlers. The assembly installs them.
#pragma once

#include "kv/prog/command_handlers.h"

namespace kv::prog::algo {

CommandHandlers& algorithm_command_handlers();

}  // namespace kv::prog::algo
