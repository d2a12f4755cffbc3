#include "kv/arm/shift_queue.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"

namespace kv {
namespace {

constexpr std::uint32_t kLowestPortAddress = 64;

}  // namespace

// Only probes are reached here; this platform has no host-driven cable.
std::uint8_t read_port_register(std::uint32_t address) {
  if (address <= kLowestPortAddress) return 0;
  const std::uint8_t kind = probe_transport_kind();
  if (kind == 1 || kind == 2) return probe_read_port_register(address);
  return 0;
}

void write_port_register(std::uint32_t address, std::uint8_t value) {
  if (address <= kLowestPortAddress) return;
  const std::uint8_t kind = probe_transport_kind();
  if (kind == 1 || kind == 2) probe_write_port_register(address, value);
}

bool is_arm_cable_detected() { return true; }

}  // namespace kv
