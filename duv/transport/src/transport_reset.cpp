/*
 * Resets the transport units one after another in a fixed sequence that ends with the hooks.
 */
#include "kv/transport/internal/transport_reset.h"

namespace kv::internal {

void reset_transport_units() {
  reset_usb_probe_io();
  reset_port_driver();
  reset_port_table();
  reset_connection_settings();
  reset_pci_delays();
  reset_ftdi_unit();
  reset_kit_unit();
  reset_transport_hooks();
}

}  // namespace kv::internal
