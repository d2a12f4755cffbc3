// What runs when libdebugcore loads and unloads.
#pragma once

namespace kv::debugcore {

// The shared units, the probe registry, the port driver, then the debug
// library's assembly routine, which starts the lower layers and installs
// their hooks. Nothing escapes: a failure is logged.
void load_debug_library() noexcept;
// The connection settings saved through the host, the probe and libusb
// closed, the back end and the probe registry finished.
void unload_debug_library() noexcept;

}  // namespace kv::debugcore
