// Unit start and end of the network transport.
#include "ethernet_state.h"

#include <exception>
#include <random>

#include "kv/time_base.h"
#include "kv/unit_state.h"

namespace kv::ethernet::ethernet_detail {
namespace {

// Late or foreign replies are told apart by their number, so a fresh load
// should not start where the last one did.
std::uint16_t first_request_number() {
  std::uint32_t seed = 0;
  try {
    seed = std::random_device{}();
  } catch (const std::exception&) {
    seed = static_cast<std::uint32_t>(get_time_microseconds());
  }
  std::mt19937 generator(seed);
  std::uint16_t number =
      static_cast<std::uint16_t>(std::uniform_int_distribution<std::uint32_t>(0, 65534)(generator));
  return number == 0 ? 1 : number;
}

}  // namespace

EthernetState::EthernetState() : request_number(first_request_number()) {
  try {
    socket = std::make_unique<UdpSocket>();
  } catch (const std::exception& e) {
    init_error = e.what();
  }
}

namespace {

// The old socket closes before the fresh state opens its own.
void reset_to_unbound(EthernetState& s) {
  s.socket.reset();
  s = EthernetState{};
}

}  // namespace

EthernetState& state() {
  static UnitState<EthernetState> unit{&reset_to_unbound};
  EthernetState& s = *unit;
  if (!s.bound_at_start) {
    s.bound_at_start = true;
    bind_network("");
  }
  return s;
}

}  // namespace kv::ethernet::ethernet_detail
