// A flash algorithm that faults locks its Cortex-M core up: the engine only
// sees commands that never complete. This tells the two apart.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::prog::algo {

// The locked-up core's program counter, read after halting it; nothing when
// the current core is no Cortex-M or is not locked up.
std::optional<std::uint32_t> locked_up_core_pc();

}  // namespace kv::prog::algo
