// probeport's load and unload steps. The shared library runs them when it
// is loaded and unloaded; tests that link the exports in run them by hand.
#pragma once

namespace kv::unitwin {

// Starts the shared units, attaches the shared probe registry and puts the
// cable library together.
void load_probeport() noexcept;
// Powers the target off when the power options ask for it, closes the open
// port and the serial port, and lets the registry go.
void unload_probeport() noexcept;

}  // namespace kv::unitwin
