// Device descriptions come from outside: any bytes must parse without a write
// past the record arrays, and the counts kept must fit them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/ddf_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::arm::arm_set_default_device_settings();
  kv::arm::parse_device_description_text(std::string_view(reinterpret_cast<const char*>(data), size));
  const kv::arm::armDeviceSettingsType& d = kv::arm::arm_device_settings();
  if (d.numcores < 1 || d.numcores > static_cast<std::int32_t>(kv::arm::kMaxCores)) __builtin_trap();
  if (d.num_init_writes < 0 || d.num_init_writes > static_cast<std::int32_t>(kv::arm::kMaxInitWrites))
    __builtin_trap();
  for (std::uint32_t n = 1; n <= kv::arm::kMaxCores; ++n) {
    const std::int32_t ranges = kv::arm::core_settings(n).num_invalid_ranges;
    if (ranges < 0 || ranges > static_cast<std::int32_t>(kv::arm::kMaxInvalidRanges)) __builtin_trap();
  }
  return 0;
}
