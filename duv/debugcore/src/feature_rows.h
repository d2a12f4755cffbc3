// The rows of special_features that the library answers beyond the engine's
// own (the host's debug output): cores, watchpoints, the breakpoint setting,
// registers, debug power, the probe kind and the memory cache. Codes that
// belong to the probe layer's feature handler give FALSE until it exists.
#pragma once

#include <cstdint>

namespace kv::debugcore {

bool run_feature_row(std::uint32_t code, bool set_feature, void* data);

}  // namespace kv::debugcore
