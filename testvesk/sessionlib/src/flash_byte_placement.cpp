/*
 * Checks a download image before programming by comparing its record addresses with the address
 * ranges the programming library reports. The ranges are copied once, then each record is tested
 * as a whole, and byte by byte when that test fails. Bytes outside both RAM and the ranges are
 * counted, and a count above zero becomes one host error line and the answer false.
 */
#include "flash_byte_placement.h"

#include <cstdint>
#include <string>
#include <vector>

#include "download_image_bytes.h"
#include "kv/flashprog_api.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/session/session_core.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

// False when the library has no such feature.
bool module_ranges(std::vector<prog_verified_range>& ranges) {
  core_ns::SessionCore& core = core_ns::session_core();
  if (!core.prog.prog_special_features.bound()) return false;
  const prog_verified_ranges* listed = nullptr;
  if (core.prog.prog_special_features(KV_PROG_FEATURE_MODULE_RANGES, 0, &listed) == 0 || listed == nullptr)
    return false;
  ranges.assign(listed->ranges, listed->ranges + listed->count);
  return true;
}

// Both ends must lie in the same range. A record that runs across two adjoining ranges fails here
// as a whole, yet passes when its bytes are tested one at a time.
bool in_some_range(const std::vector<prog_verified_range>& ranges, std::uint32_t first, std::uint32_t last) {
  for (const prog_verified_range& range : ranges)
    if (range.start <= first && last <= range.end) return true;
  return false;
}

}  // namespace

bool flash_bytes_in_modules() {
  std::vector<prog_verified_range> ranges;
  if (!module_ranges(ranges)) return true;
  std::uint64_t count = 0;
  std::uint32_t first = 0;
  // A record inside one module holds no such byte: one test for all of its bytes.
  any_image_record([&](std::uint32_t record_first, std::uint32_t record_last) {
    if (in_some_range(ranges, record_first, record_last)) return false;
    // The 64-bit counter lets the loop end for a record whose last byte is 0xFFFFFFFF; a 32-bit
    // one would wrap to 0 and go on.
    for (std::uint64_t at = record_first; at <= record_last; ++at) {
      const auto address = static_cast<std::uint32_t>(at);
      if (!is_outside_ram_ranges(address) || in_some_range(ranges, address, address)) continue;
      if (count == 0 || address < first) first = address;
      ++count;
    }
    return false;
  });
  if (count == 0) return true;
  host_error_writeln("Error - bytes outside every RAM range and flash module: " + std::to_string(count) +
                     ", the first at $" + hex_long(first).str() + ".");
  return false;
}

}  // namespace kv::sessionlib
