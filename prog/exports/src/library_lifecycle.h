#pragma once

namespace kv::prog {

// The shared units, the probe registry, the port driver and the assembly.
void load_programming_library() noexcept;
// The port and the probe closed, the units ended, the registry released.
void unload_programming_library() noexcept;

}  // namespace kv::prog
