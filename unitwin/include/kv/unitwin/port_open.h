// Opening a port by class and index, or a USB probe by its index. An index
// outside its class is refused before anything is closed or opened.
#pragma once

#include <cstdint>

namespace kv::unitwin {

inline constexpr std::uint32_t kUsbProbeClass = 3;

// Enumerates first when the port list is stale. Whether the port is usable:
// accepted by the port driver; for a USB probe, its driver reports no error;
// for a USB programmer, trace probe or on-board interface, a device is open.
bool open_class_port(std::uint32_t port_class, std::uint32_t index);

}  // namespace kv::unitwin
