// The port driver: opens the one port a library copy uses, by number, and
// publishes which kind of connection is open.
//
// A failed open never leaves the open-port state naming a port that is not
// open: a number out of range changes nothing (the port open before stays
// open and named), and any other failure ends with no port named.
//
// Parallel ports: a port of class 1 or 2 is present only when a parallel
// port or card was detected at it (set_detected_parallel_port, or the
// platform's detect_platform_parallel_ports). This build's platform detects
// none, so LOAD_PORT_DRIVER of 1..19 is refused as not present; a detected
// port opens without any I/O check, a card only when the platform selects it.
#pragma once

#include <cstdint>

#include "kv/transport/port_table.h"

namespace kv::transport {

// How the open port reaches its probe.
enum class TransportKind : std::uint8_t {
  cable = 0,       // a host-driven parallel or PCI cable: no shift packets
  usb_probe = 1,   // a USB probe: the probe byte protocol over USB
  programmer = 2,  // a network, USB or serial programmer: the programmer protocol
};

enum class KVinterface_type : std::uint8_t {
  KVParallelPort = 0,
  KVPCISkerrit = 1,
  KVUsbFTDIorWindriver = 2,
  KVSerialPortTest = 3,
  KVEthernetPortTest = 4,
  KVUsbWinDriver = 5,
};

struct OpenPortState {
  std::uint16_t open_port_number = 0;
  std::uint32_t port_base_address = 0;
  std::uint32_t port_status_address = 0;
  std::uint32_t port_control_address = 0;
  KVinterface_type port_interface_kind = KVinterface_type::KVParallelPort;
  TransportKind probe_transport_kind = TransportKind::cable;
  halberdtorvex_subtype_type programmer_subtype = halberdtorvex_subtype_type::subtype_halberd_standard;
  bool port_is_open = false;
  std::int32_t last_opened_port = 0;
};

const OpenPortState& open_port_state();
bool port_is_open();
void set_port_is_open(bool open);

bool LOAD_PORT_DRIVER(std::uint16_t port);
void close_port_driver();

void parallel_port_write(std::uint16_t register_address, std::uint8_t value);
std::uint8_t parallel_port_read(std::uint16_t register_address);
void parallel_port_write_register(std::uint16_t register_address, std::uint8_t value);

// The unit's start: empty table, default shift codes, parallel interface kind.
void init_port_driver();

}  // namespace kv::transport
