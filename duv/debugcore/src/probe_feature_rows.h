// The special_features rows that the probe layer's feature handler answers.
#pragma once

#include <cstdint>

namespace kv::debugcore {

// 0x40000200..0x40000203 (trace capture), the 64-bit register rows, the
// vector slices (data as it comes) and every other code outside the
// library's own table (data: kv_probe_feature_arguments).
bool run_probe_feature_row(std::uint32_t code, bool set, void* data);

}  // namespace kv::debugcore
