/*
 * Turns Unix seconds into a calendar date and time, and those into a day count with a fraction,
 * both by way of the Julian day number. No time zone is applied, so the current time comes out in
 * UTC.
 */
#include <sys/time.h>

#include "kv/prog/link/cable_helpers.h"

namespace kv::prog {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kJulianDayOf1970 = 2440588;
// 1970-01-01 counted from the date-time value's day 0, 1899-12-30.
constexpr double kDateValueOf1970 = 25569.0;

// Plain division rounds towards zero; rounding down puts second -1 on day -1, at 23:59:59.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

CalendarDate julian_day_to_date(std::int32_t julian_day) {
  // Day 2440588 gives a = 2877875, hence century 19, year 69 and m = 10, which is 1 January 1970.
  const std::int64_t a = 4 * std::int64_t{julian_day} - 6884477;
  const std::int64_t b = (a % 146097) | 3;
  const std::int64_t c = ((b % 1461) / 4 + 1) * 5 - 3;
  const std::int64_t m = c / 153;
  CalendarDate d;
  d.day = static_cast<std::uint16_t>((c % 153 + 5) / 5);
  std::int64_t year = 100 * (a / 146097) + b / 1461;
  // Years are counted from March so that a leap day comes last; m of 10 or 11 is January or
  // February of the next year.
  if (m < 10) {
    d.month = static_cast<std::uint16_t>(m + 3);
  } else {
    d.month = static_cast<std::uint16_t>(m - 9);
    ++year;
  }
  d.year = static_cast<std::uint16_t>(year);
  return d;
}

DateAndTime unix_time_to_date_time(std::int32_t seconds_since_1970) {
  const std::int64_t s = seconds_since_1970;
  DateAndTime t;
  t.date = julian_day_to_date(static_cast<std::int32_t>(floor_div(s, kSecondsPerDay) + kJulianDayOf1970));
  const std::int64_t r = s - floor_div(s, kSecondsPerDay) * kSecondsPerDay;
  t.hour = static_cast<std::uint16_t>(r / 3600);
  t.minute = static_cast<std::uint16_t>(r % 3600 / 60);
  t.second = static_cast<std::uint16_t>(r % 60);
  return t;
}

DateTimeValue date_time_value(const DateAndTime& t, std::uint32_t milliseconds) {
  // Back from the calendar to a day count, through the Julian day number.
  const std::int64_t a = (14 - t.date.month) / 12;
  const std::int64_t y = t.date.year + 4800 - a;
  const std::int64_t m = t.date.month + 12 * a - 3;
  // The term with 153 gives the days before month m, counted from March.
  const std::int64_t jdn = t.date.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  const double day_part =
      (t.hour * 3600.0 + t.minute * 60.0 + t.second + milliseconds / 1000.0) / kSecondsPerDay;
  // Noon on 1970-01-01 gives 25569.5.
  return static_cast<double>(jdn - kJulianDayOf1970) + kDateValueOf1970 + day_part;
}

DateTimeValue now_with_milliseconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return date_time_value(unix_time_to_date_time(static_cast<std::int32_t>(tv.tv_sec)),
                         static_cast<std::uint32_t>(tv.tv_usec / 1000));
}

}  // namespace kv::prog
