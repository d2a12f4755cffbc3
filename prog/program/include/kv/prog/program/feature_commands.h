// DF shows a feature's bytes, PF programs them into the module, PT programs
// the trim value at its locations.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::prog::program {

inline constexpr std::int32_t kNoFeatureName = 80;
inline constexpr std::int32_t kFeatureNotFound = 81;
inline constexpr std::int32_t kFeatureOutsideModule = 19;
inline constexpr std::int32_t kTrimFailed = 18;

void display_feature();
void program_feature();
void program_trim();
// One trim byte at a user address, programmed only where the device reads erased.
void program_trim_location(std::uint32_t address, std::uint8_t value, std::string_view label);

}  // namespace kv::prog::program
