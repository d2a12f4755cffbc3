// Byte, word and long accesses, and the download collection behind writes.
#include "forward_common.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

// Both numbers are codes that mem_result_name can print: 1 is MemNoAccess and 3 is
// MemUnimplemented.
constexpr std::uint32_t kNoAccess = 1;
constexpr std::uint32_t kUnimplemented = 3;

DebugBindings& debug() { return session_core().debug; }
bool downloading() { return session_core().download_in_progress; }

// Splits the value into bytes, lowest first: 0x1234 with 2 bytes at 0x100 stores 0x34 at 0x100 and
// 0x12 at 0x101. The shift stays below the 64 bits of the value as long as bytes is at most 8.
void store_value(std::uint32_t address, std::uint64_t value, std::uint32_t bytes) {
  for (std::uint32_t i = 0; i < bytes; ++i)
    store_download_byte(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// The gate in front of the forwarded calls. The programming routines pass their entries through it
// too, so those also need the debug library loaded and no fatal error, not just a bound entry.
bool routine_active(const DynEntryBase& entry) {
  return entry.bound() && session_core().debug_loaded && !vesk_fatal_error();
}

std::uint32_t collect_download_value(std::uint32_t address, std::uint64_t value, std::uint32_t bytes) {
  std::uint32_t accepted = 0;
  const std::uint32_t result = debug().test_write_bytes(address, bytes, &accepted);
  // A value is stored whole or not at all: if 2 bytes of a 4-byte value are accepted, nothing is
  // stored. The result of the test is returned either way.
  if (accepted >= bytes) store_value(address, value, bytes);
  return result;
}

// The count behind bytes_read is cleared before the first check, so each early refusal reports 0
// bytes. The pointer must therefore be valid even when no library is loaded.
std::uint32_t forward_read_bytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                 std::uint32_t* bytes_read) {
  DebugLogScope scope("read_bytes(num_bytes=" + std::to_string(count) + ",Addr=$" + hex_text(address, 8) +
                      ",BuffAddr=$" + hex_qword(reinterpret_cast<std::uintptr_t>(buffer)).str() +
                      ",BytesReadAddr=$" + hex_qword(reinterpret_cast<std::uintptr_t>(bytes_read)).str() +
                      ")");
  *bytes_read = 0;
  if (!routine_active(debug().read_bytes)) {
    log_not_active();
    return kNoAccess;
  }
  if (downloading()) {
    debug_log("ATTEMPT TO READ WHILE DOWNLOAD IS IN PROGRESS");
    return kNoAccess;
  }
  // A hit reports the full count with result 0 and the library is not called. This is why writes
  // have to forget the ranges they touch.
  if (read_from_verified_image(address, buffer, count)) {
    *bytes_read = count;
    debug_log("DATA SUCCESSFULLY READ OUT OF PROG CRC DATA");
    return 0;
  }
  const std::uint32_t result = debug().read_bytes(address, buffer, count, bytes_read);
  debug_log("Done : " + std::to_string(*bytes_read) + " bytes read  (" + mem_result_name(result) + ")");
  // Dumps the number of bytes reported as read, not the number asked for, so a short read does not
  // log the unfilled rest of the buffer.
  log_hex_dump("Read", address, buffer, *bytes_read);
  return result;
}

std::uint32_t forward_write_bytes(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t* bytes_written) {
  DebugLogScope scope("Write_bytes : Write " + std::to_string(count) + " at Address " + hex_text(address, 8));
  *bytes_written = 0;
  if (!routine_active(debug().write_bytes)) {
    log_not_active();
    return kNoAccess;
  }
  log_hex_dump("PROG Write", address, buffer, count);
  std::uint32_t result = 0;
  if (downloading()) {
    // During a download the library is only asked how much it would take; its write_bytes entry is
    // not called, and the bytes go to the download store instead.
    result = debug().test_write_bytes(address, count, bytes_written);
    // Limits the loop to the caller's buffer: with a count of 8 and a reported 12, only 8 bytes
    // are read from it. The reported number itself is passed on unchanged.
    const std::uint32_t accepted = *bytes_written < count ? *bytes_written : count;
    for (std::uint32_t i = 0; i < accepted; ++i) store_download_byte(address + i, buffer[i]);
  } else {
    // Done before the write, so a write that fails or stops halfway cannot leave old contents on
    // offer to forward_read_bytes.
    forget_verified_ranges(address, count);
    result = debug().write_bytes(address, buffer, count, bytes_written);
  }
  debug_log("Done : " + std::to_string(*bytes_written) + " bytes written  (" + mem_result_name(result) + ")");
  return result;
}

namespace {

// Overloads chosen by the value's type, so the templates below log a long, a word or a byte
// through the formatter for its width.
std::string hex_of(std::uint32_t value) { return hex_text(value, 8); }
std::string hex_of(std::uint16_t value) { return hex_word(value).str(); }
std::string hex_of(std::uint8_t value) { return hex_byte(value).str(); }

// Byte reads are the ones a download keeps away from the target.
template <typename Entry, typename Value>
std::uint32_t read_data(const char* name, Entry& entry, std::uint32_t address, Value* value) {
  DebugLogScope scope(std::string(name) + " at Address " + hex_text(address, 8));
  if (!routine_active(entry)) {
    log_not_active();
    // The single accesses report an inactive routine as MemUnimplemented, whereas the block
    // routines above answer MemNoAccess.
    return kUnimplemented;
  }
  if (sizeof(Value) == 1 && downloading()) {
    debug_log("ATTEMPT TO READ WHILE DOWNLOAD IS IN PROGRESS");
    return kNoAccess;
  }
  const std::uint32_t result = entry(address, value);
  debug_log(" Result=" + hex_of(*value) + " (" + mem_result_name(result) + ")");
  return result;
}

// One body for the three widths: Value follows from the argument, and its size sets both the range
// to forget and the number of bytes collected. A 16-bit value thus covers 2 bytes.
template <typename Entry, typename Value>
std::uint32_t write_data(const char* name, Entry& entry, std::uint32_t address, Value value) {
  DebugLogScope scope(std::string(name) + " at Address " + hex_text(address, 8) + "=" + hex_of(value));
  if (!routine_active(entry)) {
    log_not_active();
    return kUnimplemented;
  }
  // Skipped during a download, because then the value is only collected and the library's write
  // entry is not called.
  if (!downloading()) forget_verified_ranges(address, sizeof(Value));
  const std::uint32_t result =
      downloading() ? collect_download_value(address, value, sizeof(Value)) : entry(address, value);
  debug_log(" Result=(" + mem_result_name(result) + ")");
  return result;
}

}  // namespace

std::uint32_t forward_read_data_long(std::uint32_t address, std::uint32_t* value) {
  return read_data("Read_data_long", debug().read_data_long, address, value);
}

std::uint32_t forward_read_data_word(std::uint32_t address, std::uint16_t* value) {
  return read_data("Read_data_word", debug().read_data_word, address, value);
}

std::uint32_t forward_read_data_byte(std::uint32_t address, std::uint8_t* value) {
  return read_data("Read_data_byte", debug().read_data_byte, address, value);
}

std::uint32_t forward_write_data_long(std::uint32_t address, std::uint32_t value) {
  return write_data("write_data_long", debug().write_data_long, address, value);
}

std::uint32_t forward_write_data_word(std::uint32_t address, std::uint16_t value) {
  return write_data("write_data_word", debug().write_data_word, address, value);
}

std::uint32_t forward_write_data_byte(std::uint32_t address, std::uint8_t value) {
  return write_data("write_data_byte", debug().write_data_byte, address, value);
}

// Asks the library for its own status. The refusals made in this layer, such as a read during a
// download, never reach the library and so are not passed to it.
std::uint32_t forward_get_last_memory_status() {
  DebugLogScope scope("Mem_Result");
  if (!routine_active(debug().mem_result)) {
    log_not_active();
    return kUnimplemented;
  }
  const std::uint32_t result = debug().mem_result();
  debug_log("Result = " + mem_result_name(result));
  return result;
}

}  // namespace kv::session
