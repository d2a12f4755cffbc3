// Running-time counters as display text.
#include "kv/ethernet/duration_text.h"

#include <cstdio>

namespace kv::ethernet {

// Shows a count of seconds as two adjacent units, weeks and days, days and hours or hours and
// minutes, cutting off the rest without rounding.
ShortStr255 duration_to_text(std::uint32_t seconds) {
  constexpr std::uint32_t kMinute = 60, kHour = 3600, kDay = 86400, kDaysPerWeek = 7;
  const std::uint32_t days = seconds / kDay;
  char text[32];
  if (days > kDaysPerWeek)
    std::snprintf(text, sizeof text, "%02uw%02ud", days / kDaysPerWeek, days % kDaysPerWeek);
  else if (days >= 1)
    std::snprintf(text, sizeof text, "%02ud%02uh", days, seconds % kDay / kHour);
  else
    std::snprintf(text, sizeof text, "%02uh%02um", seconds / kHour, seconds % kHour / kMinute);
  return ShortStr255(text);
}

}  // namespace kv::ethernet
