// The trim value PT programs and where it goes: set when the algorithm's
// trim search succeeds, cleared at every fresh read of an algorithm file.
#pragma once

#include <cstdint>

namespace kv::prog {

enum TrimKind : std::uint8_t {
  kTrimByte = 1,
  kTrimWord = 2,
  kTrim32Bit = 4,
  kNineBitTrim = 9,
  kNineBitTrimWithAdc = 99,
};

struct TrimSettings {
  bool enabled = false;
  bool value_set = false;
  std::uint8_t kind = 0;
  std::uint32_t address = 0;
  std::uint32_t second_address = 0;
  std::uint16_t ftrim_value = 0;
  std::uint16_t value = 0;
  // Nothing in this library sets it.
  std::uint32_t adc_trim_word = 0;
};

TrimSettings& trim_settings();

}  // namespace kv::prog
