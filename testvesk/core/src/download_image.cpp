// The download image lives in the object-data list of the current core, in
// runs of up to 256 contiguous bytes.
#include <vector>

#include "kv/probe/firmware_image.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"

namespace kv::session {
namespace {

bool inside_verified_range(std::uint32_t address, std::uint32_t count) {
  const std::uint64_t last = static_cast<std::uint64_t>(address) + count - 1;
  for (const VerifiedRange& range : session_core().verified_ranges)
    if (range.start <= address && range.end >= last) return true;
  return false;
}

}  // namespace

void forget_verified_ranges(std::uint32_t address, std::uint32_t count) {
  if (count == 0) return;
  const std::uint64_t last = static_cast<std::uint64_t>(address) + count - 1;
  std::erase_if(session_core().verified_ranges,
                [&](const VerifiedRange& range) { return range.start <= last && range.end >= address; });
}

void store_download_byte(std::uint32_t address, std::uint8_t byte) {
  probe::set_object_byte_address(address);
  probe::add_object_byte(byte);
}

bool read_from_verified_image(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  constexpr std::uint32_t kSmallestServedRead = 64;
  if (count < kSmallestServedRead || !inside_verified_range(address, count)) return false;
  probe::flush_object_block();
  // Runs are kept in address order, so every read walks up from the first byte.
  probe::firmware_rewind_object_data();
  std::uint32_t at = 0;
  std::uint8_t byte = 0;
  do {
    if (!probe::next_object_byte(at, byte)) return false;
  } while (at < address);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0 && !probe::next_object_byte(at, byte)) return false;
    if (at != address + i) return false;
    buffer[i] = byte;
  }
  return true;
}

}  // namespace kv::session
