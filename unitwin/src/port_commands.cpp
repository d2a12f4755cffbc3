/*
 * One number serves as either a command or a port class code: profile selection, address clearing,
 * one address character and binding are tried in that order, and what remains is counted as a
 * class. The address arrives a character per call and gathers in unit state until the bind code
 * uses it.
 */
#include "kv/unitwin/port_commands.h"

#include <string>

#include "kv/ethernet/ethernet.h"
#include "kv/kstring.h"
#include "kv/short_str.h"
#include "kv/unit_state.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/probe_profile.h"

namespace kv::unitwin {
namespace {

struct PendingAddressState {
  ShortStr255 text;
};

PendingAddressState& state() {
  static UnitState<PendingAddressState> s;
  return *s;
}

// Compares trimmed texts, so binding the address already in use neither rebinds nor forces a new
// enumeration. The pending text is kept afterwards.
void bind_pending_address() {
  const ShortStr255& pending = state().text;
  if (trim_string(pending) == trim_string(ethernet::bound_network_address())) return;
  set_local_address(pending.view());
  mark_port_list_stale();
}

}  // namespace

void set_local_address(std::string_view address) {
  const ShortStr255 text(address);
  ethernet::bind_network_or_any(text.view());
}

std::int32_t port_count_or_command(std::uint32_t code) {
  if (const std::optional<ProbeProfile> profile = profile_of_code(code)) {
    select_probe_profile(*profile);
    return 0;
  }
  if (code == kClearAddressCode) {
    state().text = ShortStr255();
    return 0;
  }
  if (code >= kAddressCharacterCode && code < kBindAddressCode) {
    // The offset from kAddressCharacterCode is the character: an offset of 49 appends '1'.
    state().text += static_cast<char>(code - kAddressCharacterCode);
    return 0;
  }
  if (code == kBindAddressCode) {
    bind_pending_address();
    return 0;
  }
  enumerate_all_port_types();
  return port_class_count(code);
}

}  // namespace kv::unitwin
