// The algorithm's own commands in slots 19 to 24 with their parameter
// ranges, and GO, which lets the target run its own code after a power cycle.
#pragma once

#include <cstdint>

namespace kv::prog::program {

inline constexpr std::int32_t kUserParameterOutOfRange = 30;
inline constexpr std::int32_t kUserFunctionFailed = 31;

void run_user_function(std::uint16_t slot);
// The module given up: CM must run again.
void end_user_function();
void start_code_running();

}  // namespace kv::prog::program
