// The ATN and ATI records of the debug and external parts, and the
// miscellaneous records that some ATN attributes announce.
#pragma once

#include <array>
#include <cstdint>

namespace kv::load::ieee695 {

inline constexpr std::size_t kMaxAttributeValues = 50;

struct AttributeRecord {
  std::uint16_t symbol_index = 0;
  std::uint16_t type_index = 0;
  std::uint16_t attribute = 0;
  // Values from 1; a 51st and later value overwrite the 50th.
  std::array<std::uint32_t, kMaxAttributeValues + 1> values{};
  std::uint16_t value_count = 0;
  std::uint16_t miscellaneous_count = 0;

  bool announces_miscellaneous_records() const { return attribute >= 62 && attribute <= 64; }
};

// With `check`, the record must start with AT and the letter N.
bool read_atn(bool check, AttributeRecord& record);
bool read_ati(bool check, AttributeRecord& record);
bool skip_miscellaneous_records(std::uint16_t count);

}  // namespace kv::load::ieee695
