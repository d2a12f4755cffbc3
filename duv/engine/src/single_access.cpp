/*
 * Moves one value of 1, 2 or 4 bytes between a host buffer and target memory. Success is known
 * only from the shared memory error flag, so both directions clear it just before the back-end
 * call and read it right after.
 */
#include "single_access.h"

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/engine/memory_cache_flags.h"
#include "target_byte_order.h"

namespace kv::engine {

using arm::memory_error_flag;
using arm::set_memory_error_flag;

bool read_single(std::uint32_t address, std::uint32_t size, std::uint8_t* bytes) {
  set_memory_error_flag(false);
  std::uint32_t value = 0;
  if (size == 1)
    value = arm::arm_read_data_byte(address);
  else if (size == 2)
    value = arm::arm_read_data_word(address);
  else
    value = arm::arm_read_data_long(address);
  // On failure the caller's buffer is left untouched.
  if (memory_error_flag()) return false;
  store_target_bytes(bytes, size, value);
  return true;
}

bool write_single(std::uint32_t address, std::uint32_t size, const std::uint8_t* bytes) {
  const auto value = static_cast<std::uint32_t>(value_from_target_bytes(bytes, size));
  // Done before the access, so the cache is stale even when the write then fails.
  set_cache_lines_valid(false);
  set_memory_error_flag(false);
  if (size == 1)
    arm::arm_write_data_byte(address, static_cast<std::uint8_t>(value));
  else if (size == 2)
    arm::arm_write_data_word(address, static_cast<std::uint16_t>(value));
  else
    arm::arm_write_data_long(address, value);
  return !memory_error_flag();
}

}  // namespace kv::engine
