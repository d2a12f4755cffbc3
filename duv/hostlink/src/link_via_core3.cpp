// The Java link through kelvane_core3.so (the session library). The host
// leaves its identifier in the shared probe registry, which only this user
// can write; its form is checked before the service gets it.
#include <string>

#include "javalink_link.h"
#include "kv/host_link_library.h"
#include "kv/javalink.h"
#include "kv/shared_probe_registry.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

using kv::registry::kSharedIdentifierFieldSize;
using kv::registry::read_shared_identifier;

namespace kv::hostlink {
namespace {

static_assert(kMaxHostLinkIdentifierLength + 1 == kSharedIdentifierFieldSize,
              "the longest identifier fills the registry's field up to its terminator");

struct Core3LinkState {
  std::string identifier;  // as last read and accepted; empty when none
};

Core3LinkState& link_state() {
  static UnitState<Core3LinkState> state;
  return *state;
}

}  // namespace

bool javalink_active() {
  Core3LinkState& s = link_state();
  s.identifier = read_shared_identifier();
  if (s.identifier.empty()) {
    debug_log("Javalink : Kelvane_Core Warning - No Shared Identifier! =");
    return false;
  }
  if (!host_link_identifier_acceptable(s.identifier)) {
    s.identifier.clear();
    debug_log("Javalink : Kelvane_Core Warning - Shared Identifier refused (not a service identifier)");
    return false;
  }
  return host_link_connect(s.identifier);
}

void javalink_detail::exchange_with_host(std::uint8_t* reply, const std::uint8_t* request) {
  if (!host_link_connected()) {
    debug_log("KV_Javalink_Transmit IGNORED - Not Connected.");
    return;
  }
  if (link_state().identifier.empty()) {
    debug_log("KV_Javalink_Transmit IGNORED - No Corba Identifier.");
    return;
  }
  host_link_exchange(reply, request);
}

}  // namespace kv::hostlink
