// Helpers that sit with the probe protocol in this library: the check value
// of an algorithm file, and the time and date conversions of its records.
#pragma once

#include <cstdint>
#include <string>

namespace kv::prog {

// CRC-16 (polynomial 0x1021, MSB first, start 0, no final XOR) over the
// text part of the file, up to its first byte 26 or its end. TRUE when the
// two bytes after that end hold the value, little-endian; `crc` keeps the
// computed value either way. A file that cannot be opened throws.
bool file_crc16(std::uint16_t& crc, const std::string& file_name);

struct CalendarDate {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  bool operator==(const CalendarDate&) const = default;
};
struct DateAndTime {
  CalendarDate date;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  bool operator==(const DateAndTime&) const = default;
};

// The Gregorian date of a Julian day number (2440588 is 1970-01-01).
CalendarDate julian_day_to_date(std::int32_t julian_day);
DateAndTime unix_time_to_date_time(std::int32_t seconds_since_1970);

// Days since 1899-12-30 plus the fraction of the day, in UTC.
using DateTimeValue = double;
DateTimeValue now_with_milliseconds();
DateTimeValue date_time_value(const DateAndTime& t, std::uint32_t milliseconds);

}  // namespace kv::prog
