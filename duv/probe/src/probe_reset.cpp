/*
 * Returns the probe units to their starting state: the protocol and assistant states are
 * overwritten with default-constructed objects, and the other units clear themselves through their
 * own reset functions, most of them declared here rather than in a header.
 */
#include "kv/probe/internal/probe_reset.h"

#include "assistant_state.h"
#include "kv/probe/probe_protocol.h"
#include "probe_state.h"

namespace kv::probe_detail {
void reset_contact_state();
void reset_firmware_check_state();
void reset_pirrel_state();
void reset_probe_hooks();
}  // namespace kv::probe_detail

namespace kv::internal {

void reset_probe_units() {
  probe_detail::protocol_state() = probe_detail::ProbeProtocolState{};
  probe_detail::reset_probe_command_state();
  probe_detail::reset_contact_state();
  probe_detail::reset_firmware_check_state();
  probe_detail::reset_pirrel_state();
  probe_detail::reset_probe_hooks();
  probe_detail::assistant_state() = probe_detail::AssistantState{};
}

}  // namespace kv::internal
