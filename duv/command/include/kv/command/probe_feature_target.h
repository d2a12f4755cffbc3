// The target side of the probe layer's special features: the trace port
// size, the device descriptions of the support folder, the device's cores by
// name, 64-bit registers and memory and the vector core's slices.
#pragma once

#include "kv/probe/probe_feature_requests.h"

namespace kv::command {

kv::probe::SpecialFeatureTarget& probe_feature_target();

}  // namespace kv::command
