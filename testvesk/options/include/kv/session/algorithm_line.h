// One line of a flash algorithm file, as far as the trim, base-address,
// range and partition settings read it. A line is cut at its first ";" and
// trimmed; the fields sit at fixed character positions (counted from 1) and
// are read only as far as the line goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::session {

struct AddressRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t type = 0;
  std::uint32_t sector_mask = 0;
  std::uint32_t extra = 0;
};

enum class AlgorithmLineKind {
  other,              // no line of these settings
  trim_value,         // "ZUNFO_TRIM=", "09BIT_TRIM=", "09QD4_TRIM="
  base_address,       // "NO_BASE_ADDRESS=xxxxxxxx/"
  address_range,      // "ADDR_RANGE="
  trim_range,         // "TRIM_RANGE=", decimal low, high and reference
  ics_range,          // "ICS_RANGE=", the same in tenths
  partition_support,  // "USER=PA Partition"
};

struct AlgorithmLine {
  AlgorithmLineKind kind = AlgorithmLineKind::other;
  std::uint32_t number = 0;  // trim value or base address
  AddressRange range;
  long double low = 0, high = 0, reference = 0;
  // Empty, or what was wrong with a line of these settings (its separators
  // not in place, a field that is no number: that field reads 0).
  std::string problem;
};

AlgorithmLine parse_algorithm_line(std::string_view line);

}  // namespace kv::session
