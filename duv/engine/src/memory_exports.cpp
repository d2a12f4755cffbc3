// The memory exports with a result code and the fixed-width value exports.
#include <algorithm>
#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/engine/memory_api.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/gui_decl.h"
#include "kv/unit_state.h"
#include "single_access.h"
#include "target_byte_order.h"

namespace kv::engine {
namespace {

using arm::memory_error_flag;
using arm::set_memory_error_flag;

struct MemoryApiState {
  // The result of the last call that ended in finish; the fixed-width value functions report only
  // through their own result pointer and leave this alone.
  std::uint32_t mem_result = MemOK;
};

MemoryApiState& state() {
  static UnitState<MemoryApiState> s;
  return *s;
}

std::uint32_t finish(std::uint32_t result) {
  state().mem_result = result;
  return result;
}

// Out pointers are optional: a null one means that the value is dropped.
template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

std::uint32_t error_result() { return memory_error_flag() ? MemBusError : MemOK; }

// A read of `width` bytes whose last byte lies above the target's highest address.
bool above_target(std::uint32_t address, std::uint32_t width) {
  // The sum is taken in 64 bits so that it cannot wrap: 0xFFFFFFFE with width 4 gives 0x100000001,
  // which is above every 32-bit limit.
  return std::uint64_t{address} + width - 1 > highest_target_address();
}

// Always asks the target, even with the cache on. The value is stored before the error flag is
// looked at, so after a failed read the caller's variable has changed too and only the result code
// tells whether it counts.
template <typename T, typename Read>
std::uint32_t read_data(std::uint32_t address, T* value, Read read) {
  if (above_target(address, sizeof(T))) return finish(MemUnimplemented);
  const auto read_value = static_cast<T>(read(address, CacheUse::bypassed));
  put(value, read_value);
  return finish(error_result());
}

template <typename Write>
std::uint32_t write_data(std::uint32_t address, std::uint32_t width, Write write) {
  if (above_target(address, width)) return finish(MemUnimplemented);
  // A refused write does not set the error flag, so the refusal has to become a bus error here.
  if (!write()) return finish(MemBusError);
  return finish(error_result());
}

// Calls the core's read function directly: no cache, no reduction of the address and no check
// against the highest address. The flag is cleared first so that an older error is not reported
// for this read.
template <typename Read>
auto read_value(std::uint32_t address, std::uint32_t* result, Read read) {
  set_memory_error_flag(false);
  const auto value = read(address);
  put(result, error_result());
  return value;
}

// Like read_value this bypasses the range check, but the cached lines must still be given up, as
// they may hold the bytes being written.
template <typename Write>
void write_value(std::uint32_t* result, Write write) {
  set_cache_lines_valid(false);
  set_memory_error_flag(false);
  write();
  put(result, error_result());
}

// Returns the index of the first marked byte, which is also the number of good bytes before it, or
// the full size if none is marked.
std::uint32_t first_failed(const std::vector<std::uint8_t>& errors) {
  const auto at = std::find_if(errors.begin(), errors.end(), [](std::uint8_t e) { return e != 0; });
  return static_cast<std::uint32_t>(at - errors.begin());
}

// Byte by byte through the cache; the bytes after a failed one are still read.
std::uint32_t read_bytes_through_cache(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                       std::uint32_t* count_read) {
  std::uint32_t result = MemOK;
  std::uint32_t leading = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = address + i;
    // Ends the loop and replaces a bus error met earlier; the rest of the buffer stays unwritten.
    if (at > highest_target_address()) {
      result = MemProgrammingError;
      break;
    }
    const std::uint16_t value = getmem_prim(at);
    if (value == kUnreadableByte) result = MemBusError;
    buffer[i] = value == kUnreadableByte ? 0 : static_cast<std::uint8_t>(value);
    // Once result is MemBusError it never returns to MemOK, so the count stops at the first
    // failure. With ten bytes of which byte 3 is unreadable, leading stays 3, buffer[3] becomes 0
    // and bytes 4 to 9 are still filled in.
    if (result == MemOK) leading = i + 1;
  }
  put(count_read, leading);
  return finish(result);
}

std::uint32_t read_bytes_as_block(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t* count_read) {
  std::vector<std::uint8_t> errors(count);
  set_memory_error_flag(false);
  const bool read = arm::arm_get_data_block(address, count, 4, buffer, errors.data());
  const std::uint32_t leading = first_failed(errors);
  const bool whole = read && leading == count;
  // A block read can fail without marking a byte, and then leading equals count although nothing
  // is known to be good, so 0 is reported. With 16 bytes and the first mark at byte 5, the count
  // is 5.
  put(count_read, whole || leading < count ? leading : 0);
  return finish(whole ? MemOK : MemBusError);
}

}  // namespace

std::uint32_t mem_result() { return state().mem_result; }

std::uint32_t read_data_byte(std::uint32_t address, std::uint8_t* value) {
  return read_data(address, value, read_memory_byte);
}
std::uint32_t read_data_word(std::uint32_t address, std::uint16_t* value) {
  return read_data(address, value, read_memory_word);
}
std::uint32_t read_data_long(std::uint32_t address, std::uint32_t* value) {
  return read_data(address, value, read_memory_long);
}

std::uint32_t write_data_byte(std::uint32_t address, std::uint8_t value) {
  return write_data(address, 1, [&] { return cached_write_byte(address, value); });
}
std::uint32_t write_data_word(std::uint32_t address, std::uint16_t value) {
  // A word write has no refusal to pass on, so this returns true and the error flag alone decides
  // the result.
  return write_data(address, 2, [&] {
    cached_write_word(address, value);
    return true;
  });
}
std::uint32_t write_data_long(std::uint32_t address, std::uint32_t value) {
  return write_data(address, 4, [&] {
    cached_write_long(address, value);
    return true;
  });
}

std::uint8_t read_8bit_value(std::uint32_t address, std::uint32_t* result) {
  return read_value(address, result, arm::arm_read_data_byte);
}
std::uint16_t read_16bit_value(std::uint32_t address, std::uint32_t* result) {
  return read_value(address, result, arm::arm_read_data_word);
}
std::uint32_t read_32bit_value(std::uint32_t address, std::uint32_t* result) {
  return read_value(address, result, arm::arm_read_data_long);
}
std::uint64_t read_64bit_value(std::uint32_t address, std::uint32_t* result) {
  return read_value(address, result, arm::arm_read_data_doublelong);
}

void write_8bit_value(std::uint32_t address, std::uint8_t datum, std::uint32_t* result) {
  write_value(result, [&] { arm::arm_write_data_byte(address, datum); });
}
void write_16bit_value(std::uint32_t address, std::uint16_t datum, std::uint32_t* result) {
  write_value(result, [&] { arm::arm_write_data_word(address, datum); });
}
void write_32bit_value(std::uint32_t address, std::uint32_t datum, std::uint32_t* result) {
  write_value(result, [&] { arm::arm_write_data_long(address, datum); });
}
void write_64bit_value(std::uint32_t address, std::uint64_t datum, std::uint32_t* result) {
  write_value(result, [&] { arm::arm_write_data_doublelong(address, datum); });
}

std::uint32_t read_bytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t* count_read) {
  // Set before any check, so that each early return leaves a defined count.
  put(count_read, 0u);
  if (count == 0) return finish(MemOK);
  if (buffer == nullptr || !range_fits(address, count)) return finish(MemProgrammingError);
  // These sizes go to read_single as a whole, before the cache setting is considered. The count is
  // then all or nothing: either count or the 0 set above.
  if (is_single_access_size(count)) {
    if (!read_single(address, count, buffer)) return finish(MemBusError);
    put(count_read, count);
    return finish(MemOK);
  }
  // With the cache on, bytes after a bad one are still fetched and bad ones read as 0; with it
  // off, one block read fills the buffer.
  if (cache_enabled_flag()) return read_bytes_through_cache(address, buffer, count, count_read);
  return read_bytes_as_block(address, buffer, count, count_read);
}

std::uint32_t write_bytes(std::uint32_t address, const std::uint8_t* data, std::uint32_t count,
                          std::uint32_t* count_written) {
  put(count_written, 0u);
  if (count == 0) return MemOK;
  if (data == nullptr || !range_fits(address, count)) return finish(MemProgrammingError);
  bool written = false;
  if (is_single_access_size(count)) {
    written = write_single(address, count, data);
  } else {
    set_memory_error_flag(false);
    arm::arm_put_data_byte_block(address, count, data);
    written = !memory_error_flag();
  }
  // Done before the outcome is checked, because a block that failed may have been written in part.
  set_cache_lines_valid(false);
  if (!written) return finish(MemBusError);
  put(count_written, count);
  return finish(MemOK);
}

// Writes nothing and checks nothing: it reports the whole count as written.
std::uint32_t test_write_bytes(std::uint32_t count, std::uint32_t* count_written) {
  put(count_written, count);
  return finish(MemOK);
}

}  // namespace kv::engine
