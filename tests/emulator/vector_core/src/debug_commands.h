// The 64-bit debug commands a halted vector core executes.
#pragma once

#include <cstdint>

#include "kvemu/vector_core/vector_core.h"

namespace kvemu::vector_core {

// FALSE: no command of the table has this value; nothing changed.
bool apply_debug_command(CoreState& core, const VectorCoreConfig& config, std::uint64_t command);

}  // namespace kvemu::vector_core
