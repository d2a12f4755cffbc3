// Where the shift queue's packets go: the probe byte protocol in the product,
// a target model in tests. A sink also tells what the link is (transport
// kind, USB driver kind, largest payload), because the packet form depends on it.
#pragma once

#include <cstdint>
#include <span>

#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::arm {

enum class ProbeTimeout : std::uint8_t { long_5000ms, short_1250ms };

class ShiftPacketSink {
 public:
  virtual ~ShiftPacketSink() = default;
  virtual transport::TransportKind transport_kind() = 0;
  virtual transport::usbtethra_type_type usb_driver() = 0;
  virtual std::uint32_t max_packet_size() = 0;
  // Sends one probe command, escape byte first, and fills `reply` with the
  // reply bytes (0 where the probe gave none). FALSE when the link failed:
  // no acknowledge, a reply short or missing, the handshake bad.
  virtual bool exchange(std::span<const std::uint8_t> command, ProbeTimeout timeout,
                        std::span<std::uint8_t> reply) = 0;
  // Stops all further probe traffic until the protocol is reset.
  virtual void set_handshake_bad() = 0;
  // The cable's port registers (data register at the port base: reset line
  // in bit 3); by default through the probe's port-register commands.
  virtual std::uint8_t read_port_register(std::uint32_t address);
  virtual void write_port_register(std::uint32_t address, std::uint8_t value);
};

// The sink in use: the probe byte protocol unless one was installed. The
// installed sink is not unit state: reset_all_units() leaves it to its
// ScopedShiftPacketSink, which puts the previous one back.
ShiftPacketSink& shift_packet_sink();
// nullptr: back to the probe byte protocol. Returns the previous one (nullptr for the default).
ShiftPacketSink* set_shift_packet_sink(ShiftPacketSink* sink);

class ScopedShiftPacketSink {
 public:
  explicit ScopedShiftPacketSink(ShiftPacketSink& sink) : previous_(set_shift_packet_sink(&sink)) {}
  ~ScopedShiftPacketSink() { set_shift_packet_sink(previous_); }
  ScopedShiftPacketSink(const ScopedShiftPacketSink&) = delete;
  ScopedShiftPacketSink& operator=(const ScopedShiftPacketSink&) = delete;

 private:
  ShiftPacketSink* previous_;
};

}  // namespace kv::arm
