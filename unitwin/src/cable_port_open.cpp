// Opening a port for the link: by port number through the port driver, or a
// parallel cable by its base I/O address.
#include <string>

#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/io_delay.h"
#include "kv/unitwin/revb_cable.h"
#include "revb_state.h"

using kv::transport::LOAD_PORT_DRIVER;
using kv::transport::open_port_state;
using kv::transport::port_class_of;
using kv::transport::port_entry;
using kv::transport::port_list_valid;
using kv::transport::port_present;
using kv::transport::PortRole;
using kv::transport::refresh_port_list;

namespace kv::unitwin {
namespace {

void reset_link_for_open() {
  set_io_delay_count(0);
  set_handshake_reload(kOpenHandshakeReload);
  set_handshake_inner_count(kOpenInnerCount);
}

bool refuse(const std::string& text) {
  set_HS_ERROR(0);
  debug_log(text);
  return false;
}

// Raw port I/O goes only to a parallel port that the port table found.
bool is_found_parallel_base(std::uint16_t base) {
  if (!port_list_valid()) refresh_port_list();
  for (std::int32_t port = 1; port <= transport::kPortCount; ++port) {
    const transport::PortClass* c = port_class_of(port);
    if (c != nullptr && c->role == PortRole::parallel_cable && port_present(port) &&
        port_entry(port).base_address == base)
      return true;
  }
  return false;
}

// Bytes of a packet begun before the open belong to no command on this port.
void bring_link_up() {
  reset_link_packets();
  set_HS_ERROR(handshake_reload());
  write_port_register(cable_registers().control, kControlRest);
}

}  // namespace

bool open_cable_port(std::uint16_t port) {
  reset_link_for_open();
  if (!LOAD_PORT_DRIVER(port))
    return refuse("OPEN_CABLE_PORT : PORT " + std::to_string(port) + " NOT OPENED - HS_ERROR := 0");
  const transport::OpenPortState& open = open_port_state();
  const transport::PortClass* c = port_class_of(port);
  set_current_hardware_type(port_entry(port).hardware_kind);
  revb_detail::set_cable_registers({static_cast<std::uint16_t>(open.port_base_address),
                                    static_cast<std::uint16_t>(open.port_status_address),
                                    static_cast<std::uint16_t>(open.port_control_address),
                                    c != nullptr && c->role == PortRole::pci_card});
  bring_link_up();
  return true;
}

bool open_cable_port_address(std::uint16_t base) {
  reset_link_for_open();
  if (!is_found_parallel_base(base))
    return refuse("OPEN_CABLE_PORT_ADDRESS : $" + hex_word(base).str() +
                  " IS NO PARALLEL PORT OF THE PORT TABLE - HS_ERROR := 0");
  CableRegisters registers = cable_registers();
  registers.data = base;
  registers.status = static_cast<std::uint16_t>(base + 1);
  registers.control = static_cast<std::uint16_t>(base + 2);
  revb_detail::set_cable_registers(registers);
  bring_link_up();
  return true;
}

}  // namespace kv::unitwin
