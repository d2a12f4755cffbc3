/*
 * Forwards port register reads and writes to the packet sink unless its transport is a cable, in
 * which case reads give 0 and writes are dropped.
 */
#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"

using kv::transport::TransportKind;

namespace kv::arm {
namespace {

constexpr std::uint32_t kLowestPortAddress = 64;

}  // namespace

// Only probes are reached here; this platform has no host-driven cable.
std::uint8_t read_port_register(std::uint32_t address) {
  // The bound is inclusive: address 64 is refused like those below it, before the sink is asked.
  if (address <= kLowestPortAddress) return 0;
  if (shift_packet_sink().transport_kind() != TransportKind::cable)
    return shift_packet_sink().read_port_register(address);
  return 0;
}

void write_port_register(std::uint32_t address, std::uint8_t value) {
  if (address <= kLowestPortAddress) return;
  if (shift_packet_sink().transport_kind() != TransportKind::cable)
    shift_packet_sink().write_port_register(address, value);
}

bool is_arm_cable_detected() { return true; }

}  // namespace kv::arm
