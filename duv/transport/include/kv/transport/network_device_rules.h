// Which answers of the network discovery become ports of the port table.
// Each library links one source file that defines these: the debug
// library's model codes (network_device_rules_debug.cpp, linked by
// kvtransport); the background-debug build links its own ahead of it.
#pragma once

#include "kv/ethernet/device_info.h"

namespace kv::transport {

bool is_network_programmer(const ethernet::TDeviceInfo& device);
bool is_network_trace_probe(const ethernet::TDeviceInfo& device);

}  // namespace kv::transport
