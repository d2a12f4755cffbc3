// The debug library's programmers (model codes 1 and 11..16; "10" is not
// one of them) and trace probes (model code 2).
#include "kv/transport/network_device_rules.h"

namespace kv::transport {

bool is_network_programmer(const ethernet::TDeviceInfo& device) {
  const std::int32_t code = device.device_type;
  return code == 1 || (code >= 11 && code <= 16);
}

bool is_network_trace_probe(const ethernet::TDeviceInfo& device) { return device.device_type == 2; }

}  // namespace kv::transport
