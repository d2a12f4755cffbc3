// Block and sized accesses, with their fall-backs to the finer routines.
#include "forward_common.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

// Result code given when no library is active, for reads and writes of single values.
constexpr std::uint32_t kNoAccess = 1;
// Result code for 64-bit accesses when the library has no entry for them, as there is no finer
// routine to fall back on.
constexpr std::uint32_t kProgrammingError = 5;

DebugBindings& debug() { return session_core().debug; }

// Spreads one result over the whole block, for routines that report a single code instead of one
// per byte. Only the low 8 bits are kept, and a null status is allowed.
void fill_status(std::uint8_t* status, std::uint32_t count, std::uint32_t result) {
  if (status == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) status[i] = static_cast<std::uint8_t>(result);
}

void set_result(std::uint32_t* result, std::uint32_t value) {
  if (result != nullptr) *result = value;
}

// These core modes get a status for each byte when get_block is missing. The remaining modes,
// arm_fcs among them, read the block in one call.
bool reads_byte_by_byte(std::uint32_t core_mode) {
  return core_mode == quelv_fcs || core_mode == zunfo_fcs || core_mode == pikra_fcs;
}

// Needs a non-null status. A failing byte doesn't stop the loop, and one good byte is enough for
// success: results 1, 1, 0, 1 return 1. A count of 0 returns 0.
std::uint8_t get_block_byte_by_byte(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer,
                                    std::uint8_t* status) {
  bool any_read = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t result = forward_read_data_byte(address + i, &buffer[i]);
    status[i] = static_cast<std::uint8_t>(result);
    any_read = any_read || result == 0;
  }
  return any_read ? 1 : 0;
}

// All or nothing, unlike the byte-wise way: the single result code decides the answer and is
// copied to each status byte.
std::uint8_t get_block_through_read_bytes(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer,
                                          std::uint8_t* status) {
  std::uint32_t bytes_read = 0;
  const std::uint32_t result = forward_read_bytes(address, buffer, count, &bytes_read);
  fill_status(status, count, result);
  return result == 0 ? 1 : 0;
}

}  // namespace

// Answers 1 for success and 0 for failure, the reverse of the result codes, where 0 means success.
// That is why the results are converted on return.
std::uint8_t forward_put_block(std::uint32_t access, std::uint32_t address, std::uint32_t count,
                               std::uint32_t size, const std::uint8_t* buffer, std::uint8_t* status) {
  const SessionCore& core = session_core();
  if (!core.debug_loaded || vesk_fatal_error()) return 0;
  // Without the entry the block goes out as plain bytes, and the access and size arguments are
  // dropped.
  if (!debug().put_block.bound()) {
    std::uint32_t written = 0;
    const std::uint32_t result = forward_write_bytes(address, buffer, count, &written);
    fill_status(status, count, result);
    return result == 0 ? 1 : 0;
  }
  if (core.download_in_progress) {
    std::uint32_t accepted = 0;
    // The library is only asked how many bytes it would accept; the data itself goes into the
    // download image.
    const std::uint32_t result = debug().test_write_bytes(address, count, &accepted);
    // Limits the loop to the caller's buffer: with a count of 16, an accepted value of 20 stores
    // 16 bytes and one of 10 stores 10.
    const std::uint32_t stored = accepted < count ? accepted : count;
    for (std::uint32_t i = 0; i < stored; ++i) store_download_byte(address + i, buffer[i]);
    return result == 0 ? 1 : 0;
  }
  // Done before the write, so that even a write that fails halfway can't leave later reads being
  // served from an outdated image.
  forget_verified_ranges(address, count);
  return debug().put_block(access, address, count, size, buffer, status);
}

// Tries the verified image first, then the library's entry, and without that entry one of the two
// fall-backs above. Returns 1 for success, as forward_put_block does.
std::uint8_t forward_get_block(std::uint32_t access, std::uint32_t address, std::uint32_t count,
                               std::uint32_t size, std::uint8_t* buffer, std::uint8_t* status) {
  DebugLogScope scope("get_block(num_bytes=" + std::to_string(count) + ",Addr=$" + hex_text(address, 8) +
                      ",BuffAddr=$" + hex_qword(reinterpret_cast<std::uintptr_t>(buffer)).str() + ")");
  const SessionCore& core = session_core();
  if (!core.debug_loaded || vesk_fatal_error()) {
    debug_log("Fatal Error - Ignored!");
    return 0;
  }
  if (debug().get_block.bound()) {
    // An attempt that fails partway may already have changed the buffer, which does no harm
    // because the library then reads into the same buffer.
    if (read_from_verified_image(address, buffer, count)) return 1;
    const std::uint8_t answer = debug().get_block(access, address, count, size, buffer, status);
    // Bytes the library marks as failed are cleared, so the caller doesn't take leftovers for
    // data: status 0, 2, 0 sets buffer[1] to 0.
    if (status != nullptr)
      for (std::uint32_t i = 0; i < count; ++i)
        if (status[i] != 0) buffer[i] = 0;
    return answer;
  }
  // The byte-wise way writes a status for each byte, so a null status sends the read through
  // read_bytes instead.
  const std::uint8_t answer = reads_byte_by_byte(core.core_mode) && status != nullptr
                                  ? get_block_byte_by_byte(address, count, buffer, status)
                                  : get_block_through_read_bytes(address, count, buffer, status);
  debug_log("Data read from read_bytes");
  return answer;
}

namespace {

// Shared path of the sized reads. An inactive session gives kNoAccess and 0, a missing entry runs
// the fallback, and otherwise the library is called. The fallback must set the result itself.
template <typename Value, typename Entry, typename Fallback>
Value read_value(Entry& entry, std::uint32_t access, std::uint32_t address, std::uint32_t* result,
                 Fallback fallback) {
  if (!session_core().debug_loaded || vesk_fatal_error()) {
    set_result(result, kNoAccess);
    return 0;
  }
  if (!entry.bound()) return fallback();
  // Stands in when the caller passes null, so the library always gets a valid pointer.
  std::uint32_t own_result = 0;
  return entry(access, address, result != nullptr ? result : &own_result);
}

// Shared path of the sized writes. Unlike in read_value, the fallback returns its result code and
// this function stores it.
template <typename Value, typename Entry, typename Fallback>
void write_value(Entry& entry, std::uint32_t access, std::uint32_t address, Value value,
                 std::uint32_t* result, Fallback fallback) {
  if (!session_core().debug_loaded || vesk_fatal_error()) {
    set_result(result, kNoAccess);
    return;
  }
  // Checked before the download flag, so during a download a missing entry still goes to the
  // fallback and not to collect_download_value.
  if (!entry.bound()) {
    set_result(result, fallback());
    return;
  }
  if (session_core().download_in_progress) {
    if (sizeof(Value) == 1) debug_log(" Buffering Data for programming.");
    set_result(result, collect_download_value(address, value, sizeof(Value)));
    return;
  }
  // The size is in bytes: a 32-bit write at 0x1000 drops each verified range that touches 0x1000
  // to 0x1003.
  forget_verified_ranges(address, sizeof(Value));
  std::uint32_t own_result = 0;
  entry(access, address, value, result != nullptr ? result : &own_result);
}

// Builds the fallback for a sized read without running it; read_value calls it only if the entry
// is missing. The value starts at 0, so a reader that fails without storing anything yields 0.
// Captures are copies, so the returned lambda doesn't depend on this function's locals.
template <typename Value, typename Reader>
auto through_data_read(Reader reader, std::uint32_t address, std::uint32_t* result) {
  return [=] {
    Value value = 0;
    set_result(result, reader(address, &value));
    return value;
  };
}

}  // namespace

// The access argument reaches only the library's entry; the fallback reads by address alone. The
// same holds for the 16-bit and 32-bit reads.
std::uint8_t forward_read_8bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result) {
  return read_value<std::uint8_t>(debug().read_8bit_value, access, address, result,
                                  through_data_read<std::uint8_t>(forward_read_data_byte, address, result));
}

std::uint16_t forward_read_16bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result) {
  return read_value<std::uint16_t>(debug().read_16bit_value, access, address, result,
                                   through_data_read<std::uint16_t>(forward_read_data_word, address, result));
}

std::uint32_t forward_read_32bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result) {
  return read_value<std::uint32_t>(debug().read_32bit_value, access, address, result,
                                   through_data_read<std::uint32_t>(forward_read_data_long, address, result));
}

std::uint64_t forward_read_64bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result) {
  // No data read is this wide, so a missing entry gives result 5 and the value 0.
  return read_value<std::uint64_t>(debug().read_64bit_value, access, address, result, [=]() -> std::uint64_t {
    set_result(result, kProgrammingError);
    return 0;
  });
}

void forward_write_8bit_value(std::uint32_t access, std::uint32_t address, std::uint8_t value,
                              std::uint32_t* result) {
  // Value is named explicitly because its size sets how many bytes are collected or dropped from
  // the verified ranges.
  write_value<std::uint8_t>(debug().write_8bit_value, access, address, value, result,
                            [=] { return forward_write_data_byte(address, value); });
}

void forward_write_16bit_value(std::uint32_t access, std::uint32_t address, std::uint16_t value,
                               std::uint32_t* result) {
  write_value<std::uint16_t>(debug().write_16bit_value, access, address, value, result,
                             [=] { return forward_write_data_word(address, value); });
}

void forward_write_32bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t value,
                               std::uint32_t* result) {
  write_value<std::uint32_t>(debug().write_32bit_value, access, address, value, result,
                             [=] { return forward_write_data_long(address, value); });
}

void forward_write_64bit_value(std::uint32_t access, std::uint32_t address, std::uint64_t value,
                               std::uint32_t* result) {
  // With the entry missing, nothing is written, not even as two 32-bit halves, and the result is
  // 5.
  write_value<std::uint64_t>(debug().write_64bit_value, access, address, value, result,
                             [] { return kProgrammingError; });
}

}  // namespace kv::session
