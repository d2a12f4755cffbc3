// DE n: waits n milliseconds (decimal) in 1 ms steps, polling for an abort.
#pragma once

#include <cstdint>

namespace kv::prog {

inline constexpr std::int32_t kDelayNotSpecified = 44;

void delay_command();

}  // namespace kv::prog
