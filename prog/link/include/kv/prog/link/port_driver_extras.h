// What this library's port driver adds to the shared one: the unload that
// keeps the port open, a parallel port chosen by its I/O address and a look
// at the USB probe's reply bytes not yet taken.
#pragma once

#include <cstdint>
#include <span>

namespace kv::prog {

// Only logs: the port stays open until the library is unloaded.
void UNLOAD_PORT_DRIVER();
// Opens the parallel port of the port table whose I/O base is `base`; an
// address the table did not find is refused (FALSE) and nothing changes.
bool open_parallel_port_at(std::uint32_t base);
// The unread reply bytes of a USB probe on the device list or the
// probe-firmware library, in place; empty for any other driver. Nothing is taken.
std::span<const std::uint8_t> peek_usb_reply();

}  // namespace kv::prog
