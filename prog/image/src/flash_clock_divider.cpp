#include "kv/prog/flash_clock_divider.h"

#include <cfloat>
#include <cmath>

namespace kv::prog {

static_assert(LDBL_MANT_DIG > DBL_MANT_DIG, "the divider edges need a long double wider than double");

std::uint16_t flash_clock_divider_from_frequency(std::int32_t clock_hz, bool full_clock) {
  double mhz = clock_hz / 1000000.0;
  if (!full_clock) mhz *= 0.5;
  // The wider 1.6 lies below the double 1.6, which is what puts 1.6 MHz on
  // the divider-1 side; a long double no wider than double would move the edge.
  constexpr long double kLowest = 1.6L;
  constexpr long double kOffset = 0.6L;
  if (kLowest >= static_cast<long double>(mhz)) return 0;
  return static_cast<std::uint16_t>(std::floor(static_cast<long double>(mhz) - kOffset));
}

}  // namespace kv::prog
