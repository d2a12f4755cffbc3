// Test-only resets of the transport units' state to load-time values.
#pragma once

namespace kv::internal {

void reset_transport_hooks();
void reset_pci_delays();
void reset_connection_settings();
void reset_port_table();
void reset_port_driver();
void reset_usb_probe_io();
void reset_ftdi_unit();  // unloads the library
void reset_kit_unit();   // unloads the library

void reset_transport_units();

}  // namespace kv::internal
