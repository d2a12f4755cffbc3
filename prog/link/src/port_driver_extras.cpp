/*
 * Opens a parallel port given its base address, and shows the received bytes still waiting in the
 * USB transfer buffer. The open refreshes the port table if it isn't valid, searches it for the
 * address and passes the port number it finds to the shared driver loader. The peek gives a view
 * into the transfer buffer itself, so its bytes hold only until the buffer is used again.
 */
#include "kv/prog/link/port_driver_extras.h"

#include <algorithm>
#include <string>

#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::prog {
namespace {

using transport::PortRole;

// The parallel port (not card) whose table entry has this base, or 0.
std::uint16_t parallel_port_with_base(std::uint32_t base) {
  for (std::uint16_t n = 1; n <= transport::kPortCount; ++n) {
    const transport::PortClass* c = transport::port_class_of(n);
    if (c == nullptr || c->role != PortRole::parallel_cable || !transport::port_present(n)) continue;
    if (static_cast<std::uint32_t>(transport::port_entry(n).base_address) == base) return n;
  }
  return 0;
}

}  // namespace

void UNLOAD_PORT_DRIVER() { debug_log("UNLOAD_PORT_DRIVER"); }

bool open_parallel_port_at(std::uint32_t base) {
  if (!transport::port_list_valid()) transport::refresh_port_list();
  // Base 0 skips the search, because it could match a table entry without an address.
  const std::uint16_t port = base == 0 ? 0 : parallel_port_with_base(base);
  if (port == 0) {
    debug_log("open_parallel_port_at(" + std::string(hex_long(base).view()) + ") - no parallel port there");
    return false;
  }
  return transport::LOAD_PORT_DRIVER(port);
}

std::span<const std::uint8_t> peek_usb_reply() {
  const auto driver = transport::usb_probe_driver();
  if (driver != transport::usbtethra_type_type::Usbtethra_WD &&
      driver != transport::usbtethra_type_type::Usbtethra_PIRREL)
    return {};
  const std::uint32_t position = transport::usb_reply_position();
  if (position >= transport::kUsbTethraBufferSize) return {};
  // Cut to the room behind the position, so that the span ends inside the buffer: with 10 bytes of
  // room and a count of 64 it covers 10.
  const std::uint32_t count =
      std::min<std::uint32_t>(transport::usb_reply_count(), transport::kUsbTethraBufferSize - position);
  return {transport::usb_transfer_buffer().data() + position, count};
}

}  // namespace kv::prog
