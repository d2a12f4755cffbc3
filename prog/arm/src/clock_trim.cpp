/*
 * Finds the trim by writing values to the target and measuring the clock after each. The search
 * object keeps the register addresses, the target and the meter; the stepping loops move `low` and
 * `high` to just outside the target, then the values between them are scanned once per fine-bit
 * state, and the winner is written back and measured again. A failed measurement ends the search
 * at once, leaving the registers as last written.
 */
#include "kv/prog/arm/clock_trim.h"

#include <cstdlib>
#include <string>

#include "kv/arm/arm_dispatch.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/status_output.h"

namespace kv::prog {
namespace {

constexpr std::int32_t kFirstStep = 8;
constexpr std::int32_t kMidTrim = 128;

class TrimSearch {
 public:
  TrimSearch(std::uint32_t trim_address, std::uint32_t fine_address, std::int32_t target,
             const ClockMeter& meter)
      : trim_address_(trim_address), fine_address_(fine_address), target_(target), meter_(meter) {}

  bool measure(std::int32_t& frequency) { return meter_(frequency); }
  bool try_trim(std::int32_t value, std::int32_t& frequency) {
    arm::arm_write_data_byte(trim_address_, static_cast<std::uint8_t>(value));
    return measure(frequency);
  }
  double ratio(std::int32_t frequency) const { return static_cast<double>(frequency) / target_; }
  std::int32_t distance(std::int32_t frequency) const { return std::abs(frequency - target_); }

  void set_fine_bits(std::uint8_t bits, bool on) {
    const std::uint8_t fine = arm::arm_read_data_byte(fine_address_);
    arm::arm_write_data_byte(fine_address_, on ? fine | bits : fine & static_cast<std::uint8_t>(~bits));
  }

  // Every trim value from low to high; the best value keeps what it was
  // when no value comes closer than `best_frequency` (0 Hz to begin with).
  bool closest(std::int32_t low, std::int32_t high, std::uint16_t fine, std::uint16_t& best_value,
               std::int32_t& best_frequency) {
    best_frequency = 0;
    for (std::int32_t v = low; v <= high; ++v) {
      std::int32_t frequency = 0;
      if (!try_trim(v, frequency)) return false;
      // Strictly closer, so of two equally distant values the lower trim stays. The start at 0 Hz
      // lies as far off as the target itself, so a clock at twice the target or more is not
      // accepted.
      if (distance(frequency) < distance(best_frequency)) {
        best_frequency = frequency;
        best_value = static_cast<std::uint16_t>(v * 2 + fine);
      }
    }
    return true;
  }

 private:
  std::uint32_t trim_address_;
  std::uint32_t fine_address_;
  std::int32_t target_;
  const ClockMeter& meter_;
};

}  // namespace

bool measure_trim(std::uint32_t trim_address, std::uint32_t fine_trim_address, std::uint8_t fine_trim_mask,
                  std::int32_t target_hz, std::uint16_t& result, const ClockMeter& meter) {
  if (target_hz <= 0) return false;
  TrimSearch search(trim_address, fine_trim_address, target_hz, meter);
  const std::int32_t current = arm::arm_read_data_byte(trim_address) << 1 |
                               (arm::arm_read_data_byte(fine_trim_address) & fine_trim_mask);
  std::int32_t low = kMidTrim;
  std::int32_t high = kMidTrim - 1;
  // A trim away from both ends serves as the starting point: 261 halves to 130 and gives low 129
  // and high 131. The values 0, 1 and from 510 up start from the middle instead.
  if (current > 1 && current < 510) {
    low = current / 2 - 1;
    high = current / 2 + 1;
  } else {
    search.set_fine_bits(fine_trim_mask, false);
    arm::arm_write_data_byte(trim_address, kMidTrim);
  }
  std::int32_t start = 0;
  if (!search.measure(start)) return false;
  std::int32_t low_frequency = start;
  std::int32_t high_frequency = start;

  // Lower trim values run faster: bring `low` above the target band, `high` below it.
  std::int32_t step = kFirstStep;
  // The step begins at 8 and halves once the clock is past the target. The clamp keeps `low` from
  // reaching zero or less: at 6 with step 8 it becomes 1.
  while (low > 1 && search.ratio(low_frequency) < 1.02) {
    low = step >= low ? 1 : low - step;
    if (!search.try_trim(low, low_frequency)) return false;
    if (search.ratio(low_frequency) > 1 && step > 1) step /= 2;
  }
  step = kFirstStep;
  // An end that overshot is brought back towards the target, because the scan measures each value
  // in the range twice.
  while (low < 240 && search.ratio(low_frequency) > 1.04) {
    low += step;
    if (!search.try_trim(low, low_frequency)) return false;
    if (search.ratio(low_frequency) < 1 && step > 1) step /= 2;
  }
  step = kFirstStep;
  while (high < 254 && search.ratio(high_frequency) > 0.98) {
    high = step >= 255 - high ? 254 : high + step;
    if (!search.try_trim(high, high_frequency)) return false;
    if (search.ratio(high_frequency) < 1 && step > 1) step /= 2;
  }
  step = kFirstStep;
  while (high > 16 && search.ratio(high_frequency) < 0.96) {
    high -= step;
    if (!search.try_trim(high, high_frequency)) return false;
    if (search.ratio(high_frequency) > 1 && step > 1) step /= 2;
  }

  // The fallback when a scan accepts nothing: 125 and 131 give 256, which is trim 128 with the
  // fine bit clear.
  std::uint16_t best = static_cast<std::uint16_t>((low + high) / 2 * 2);
  std::int32_t fine_clear_frequency = 0;
  search.set_fine_bits(1, false);
  if (!search.closest(low, high, 0, best, fine_clear_frequency)) return false;
  const std::uint16_t fine_clear_value = best;
  std::int32_t fine_set_frequency = 0;
  search.set_fine_bits(1, true);
  if (!search.closest(low, high, 1, best, fine_set_frequency)) return false;
  // A tie goes to the clear bit. The second scan leaves the bit set, so only that outcome has to
  // change it.
  const bool fine_set_closer = search.distance(fine_set_frequency) < search.distance(fine_clear_frequency);
  result = fine_set_closer ? best : fine_clear_value;
  if (!fine_set_closer) search.set_fine_bits(1, false);
  // The scan leaves its last value in the register, so the winner must be written back; halving
  // drops the fine bit, 261 to 130. `result` is already set here and stays changed even if the
  // final check gives false.
  arm::arm_write_data_byte(trim_address, static_cast<std::uint8_t>(result / 2));

  std::int32_t final_frequency = 0;
  if (!search.measure(final_frequency)) return false;
  if (search.ratio(final_frequency) <= 0.98 || search.ratio(final_frequency) >= 1.02) return false;
  write_status_line(" Frequency ~ " + std::to_string(final_frequency));
  return true;
}

bool measure_trim(std::uint32_t trim_address, std::uint32_t fine_trim_address, std::uint8_t fine_trim_mask,
                  std::int32_t target_hz, std::uint16_t& result) {
  return measure_trim(trim_address, fine_trim_address, fine_trim_mask, target_hz, result,
                      [](std::int32_t& frequency) { return measure_target_clock(frequency); });
}

}  // namespace kv::prog
