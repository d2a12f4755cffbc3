/*
 * Keeps the callbacks and device objects that other code plugs into the transport layer, in one
 * shared state. Hook sets are moved in and stored by value. The interface fields and firmware
 * devices are held as plain pointers, so their owner must keep them alive while they are set.
 */
#include "kv/transport/transport_hooks.h"

#include "kv/unit_state.h"

namespace kv::transport {
namespace {

struct HooksState {
  ProbeProtocolHooks protocol;
  JtagChainHooks jtag;
  InterfaceStateFields own_fields;
  InterfaceStateFields* fields = nullptr;
  ProbeFirmwareDevices* firmware_devices = nullptr;
};

HooksState& state() {
  static UnitState<HooksState> s;
  return *s;
}

}  // namespace

void install_probe_protocol_hooks(ProbeProtocolHooks hooks) { state().protocol = std::move(hooks); }
const ProbeProtocolHooks& probe_protocol_hooks() { return state().protocol; }
void install_jtag_chain_hooks(JtagChainHooks hooks) { state().jtag = std::move(hooks); }
const JtagChainHooks& jtag_chain_hooks() { return state().jtag; }
void set_interface_state_fields(InterfaceStateFields* fields) { state().fields = fields; }
// Falls back to the built-in fields when no pointer is set, so callers always get a usable
// reference.
InterfaceStateFields& interface_state_fields() {
  return state().fields ? *state().fields : state().own_fields;
}
void set_probe_firmware_devices(ProbeFirmwareDevices* devices) { state().firmware_devices = devices; }
ProbeFirmwareDevices* probe_firmware_devices() { return state().firmware_devices; }

}  // namespace kv::transport
