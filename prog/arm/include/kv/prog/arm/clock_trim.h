// The search for the 9-bit trim of an internal oscillator whose frequency
// falls as the 8-bit trim value rises, with one fine-trim bit below it.
#pragma once

#include <cstdint>
#include <functional>

namespace kv::prog {

// One clock measurement; false when it failed.
using ClockMeter = std::function<bool(std::int32_t& frequency_hz)>;

// Brackets the target frequency between two trim values, tries every value
// between them with the fine bit clear and set, and keeps the closest. The
// result is the trim value shifted left by one with the fine bit as bit 0;
// success when the final clock lies within 2 % of the target.
bool measure_trim(std::uint32_t trim_address, std::uint32_t fine_trim_address, std::uint8_t fine_trim_mask,
                  std::int32_t target_hz, std::uint16_t& result, const ClockMeter& meter);
// The same with measure_target_clock.
bool measure_trim(std::uint32_t trim_address, std::uint32_t fine_trim_address, std::uint8_t fine_trim_mask,
                  std::int32_t target_hz, std::uint16_t& result);

}  // namespace kv::prog
