// What every export definition of the library uses: the visibility that the
// version script narrows to the export table, and the one-byte booleans.
#pragma once

#include <cstdint>

#include "kv/debugcore_api.h"
#include "kv/engine/export_guard.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::debugcore {

inline constexpr std::uint8_t kFalse = 0;
inline constexpr std::uint8_t kTrue = 1;

constexpr std::uint8_t byte_of(bool value) { return value ? kTrue : kFalse; }

}  // namespace kv::debugcore
