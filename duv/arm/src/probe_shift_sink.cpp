// The product's sink: shift packets through the probe byte protocol.
#include "kv/arm/shift_packet_sink.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"

using kv::probe::hs_error_good;
using kv::probe::kHsBad;
using kv::probe::probe_read_port_register;
using kv::probe::probe_transport_kind;
using kv::probe::probe_write_port_register;
using kv::probe::receive_probe_bytes;
using kv::probe::send_last_probe_byte;
using kv::probe::send_last_probe_byte_short;
using kv::probe::send_probe_bytes;
using kv::probe::set_HS_ERROR;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usbtethra_type_type;

namespace kv::arm {
namespace {

// Carries shift packets to the probe as plain command and reply bytes, and is the sink
// shift_packet_sink() hands out while no other is installed. An exchange holds back the last
// command byte, because the timeout decides which call sends it, then reads the reply and checks
// the handshake state. A false result means that either the read or the handshake failed.
class ProbeShiftPacketSink final : public ShiftPacketSink {
 public:
  TransportKind transport_kind() override { return probe_transport_kind(); }
  usbtethra_type_type usb_driver() override { return usb_probe_driver(); }
  std::uint32_t max_packet_size() override { return kv::probe::max_probe_packet_size(); }

  bool exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout,
                std::span<std::uint8_t> reply) override {
    // An empty command has no last byte to split off, so nothing is sent or read and the reply
    // span stays untouched.
    if (command.empty()) return hs_error_good();
    send_probe_bytes(command.first(command.size() - 1));
    if (timeout == ProbeTimeout::short_1250ms)
      send_last_probe_byte_short(command.back());
    else
      send_last_probe_byte(command.back());
    return receive_probe_bytes(reply) && hs_error_good();
  }

  void set_handshake_bad() override { set_HS_ERROR(kHsBad); }
};

}  // namespace

std::uint8_t ShiftPacketSink::read_port_register(std::uint32_t address) {
  return probe_read_port_register(address);
}

void ShiftPacketSink::write_port_register(std::uint32_t address, std::uint8_t value) {
  probe_write_port_register(address, value);
}

// Not unit state: a ScopedShiftPacketSink puts the previous sink back itself,
// so resetting the units leaves an installed sink alone.
ShiftPacketSink*& installed_sink() {
  static ShiftPacketSink* sink = nullptr;
  return sink;
}

ShiftPacketSink& shift_packet_sink() {
  static ProbeShiftPacketSink probe_sink;
  ShiftPacketSink* installed = installed_sink();
  return installed ? *installed : probe_sink;
}

// Null brings the probe sink back into use, and a null result means it was in use before. Only the
// pointer is kept, so the sink must outlive its installation.
ShiftPacketSink* set_shift_packet_sink(ShiftPacketSink* sink) {
  ShiftPacketSink* previous = installed_sink();
  installed_sink() = sink;
  return previous;
}

}  // namespace kv::arm
