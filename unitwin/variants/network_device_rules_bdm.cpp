// The background-debug build of the network device rules: programmers by
// the selected probe profile's model codes, except those of its network
// revision-B marker; trace probes by their fixed model code.
#include "kv/kstring.h"
#include "kv/transport/network_device_rules.h"
#include "kv/unitwin/probe_profile.h"

namespace kv::transport {

bool is_network_programmer(const ethernet::TDeviceInfo& device) {
  const unitwin::ProbeProfile& profile = unitwin::probe_profile();
  return unitwin::is_programmer_model_code(device.device_type, profile) &&
         trim_string(device.hardware_revision) != profile.network_revision_b_marker;
}

bool is_network_trace_probe(const ethernet::TDeviceInfo& device) {
  return device.device_type == unitwin::kTraceProbeModelCode;
}

}  // namespace kv::transport
