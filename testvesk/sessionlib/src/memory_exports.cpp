// Memory by address and in blocks: framed calls of the forwarding routines.
#include <cstdint>
#include <string>

#include "export_frame.h"
#include "export_log.h"
#include "kv/kstring.h"
#include "kv/session/forwarding.h"
#include "kv/sessionlib_api.h"

using namespace kv::sessionlib;
namespace fw = kv::session;

namespace {

// Gives the log's hex text in a width that fits the type, two digits for a byte and eight for a
// long. Value must be 1, 2 or 4 bytes wide, since for another size no return statement is
// compiled.
template <typename Value>
std::string datum_hex(Value value) {
  if constexpr (sizeof(Value) == 1) return kv::hex_byte(value).str();
  if constexpr (sizeof(Value) == 2) return kv::hex_word(value).str();
  if constexpr (sizeof(Value) == 4) return kv::hex_text(value, 8);
}

// Common body of the three read exports, which differ in type, call number, log name and
// forwarding routine. The read comes before the log lines because the datum is not known until
// then.
template <typename Value, typename Forward>
std::uint32_t read_data(std::uint32_t kv_number, const char* name, std::uint32_t address, Value* value,
                        Forward forward) {
  return framed<std::uint32_t>({kv_number, Reentry::check, name}, kMemNoAccess, kMemNoAccess, [&] {
    const std::uint32_t result = forward(address, value);
    // The datum is logged whatever the result, so after a failed read it shows what the host's
    // variable holds at that moment. A null pointer is logged as zero. The text is built even
    // while the log is off, because export_log tests that only afterwards.
    export_log(std::string(name) + ": addr = " + kv::hex_text(address, 8) +
               " datum = " + datum_hex<Value>(value != nullptr ? *value : Value{}));
    export_log(std::string(name) + ": result = " + std::to_string(result));
    return result;
  });
}

// The counterpart of read_data for writes. Address and datum are logged before the call, so they
// are in the log even if the forwarding routine throws.
template <typename Value, typename Forward>
std::uint32_t write_data(std::uint32_t kv_number, const char* name, std::uint32_t address, Value value,
                         Forward forward) {
  return framed<std::uint32_t>({kv_number, Reentry::check, name}, kMemNoAccess, kMemNoAccess, [&] {
    export_log(std::string(name) + ": addr = " + kv::hex_text(address, 8) +
               " datum = " + datum_hex<Value>(value));
    const std::uint32_t result = forward(address, value);
    export_log(std::string(name) + ": result = " + std::to_string(result));
    return result;
  });
}

// Serves both directions: Buffer is deduced as const bytes for a write and as plain bytes for a
// read. The forwarding routine gets done as the host gave it, null included.
template <typename Forward, typename Buffer>
std::uint32_t transfer_bytes(std::uint32_t kv_number, const char* name, std::uint32_t address, Buffer* buffer,
                             std::uint32_t count, std::uint32_t* done, Forward forward) {
  return framed<std::uint32_t>({kv_number, Reentry::check, name}, kMemNoAccess, kMemNoAccess, [&] {
    const std::uint32_t result = forward(address, buffer, count, done);
    // One line after the transfer, so a read shows the bytes that arrived. The label bytes_written
    // is used for reads too, and a null done is logged as 0. The dump covers at most 16 bytes, so
    // a count of 100 logs the first 16, and a smaller count must be readable in full.
    export_log(std::string(name) + ": addr = " + kv::hex_text(address, 8) + ", num_bytes = " +
               std::to_string(count) + ", bytes_written = " + std::to_string(done != nullptr ? *done : 0) +
               ", result = " + std::to_string(result) + ", bytes = " + dump_bytes(buffer, count));
    return result;
  });
}

// Common body of put_block and get_block. Both run under call number 29, which write_bytes uses as
// well, so the name given to the frame is what tells them apart. log_name appears in the log line
// alone.
template <typename Forward, typename Buffer>
std::uint8_t block(const char* log_name, const char* ignored_name, std::uint32_t access,
                   std::uint32_t address, std::uint32_t count, std::uint32_t size, Buffer* buffer,
                   std::uint8_t* status, Forward forward) {
  return framed<std::uint8_t>({29, Reentry::check, ignored_name}, kFalse, kFalse, [&] {
    const std::uint8_t answer = forward(access, address, count, size, buffer, status);
    // The sizing is cut to its low byte for the log, so 0x104 shows as 04, while the forwarding
    // routine has received the full value.
    export_log(std::string(log_name) + ": accesstag = $" + kv::hex_text(access, 8) + ",address = $" +
               kv::hex_text(address, 8) + ", num_bytes = " + std::to_string(count) +
               ",sizing = " + kv::hex_byte(static_cast<std::uint8_t>(size)).str() +
               ", result = " + (answer ? "TRUE" : "FALSE") + ", bytes = " + dump_bytes(buffer, count));
    return answer;
  });
}

}  // namespace

KV_EXPORT std::uint32_t read_data_byte(std::uint32_t address, std::uint8_t* value) {
  return read_data(6, "READ_DATA_BYTE", address, value, fw::forward_read_data_byte);
}
KV_EXPORT std::uint32_t read_data_word(std::uint32_t address, std::uint16_t* value) {
  return read_data(7, "READ_DATA_WORD", address, value, fw::forward_read_data_word);
}
KV_EXPORT std::uint32_t read_data_long(std::uint32_t address, std::uint32_t* value) {
  return read_data(8, "READ_DATA_LONG", address, value, fw::forward_read_data_long);
}
// The host passes 16 bits and the low byte is written: 0x1234 writes 0x34. The cast also makes
// write_data log the datum as a byte.
KV_EXPORT std::uint32_t write_data_byte(std::uint32_t address, std::uint16_t value) {
  return write_data(9, "WRITE_DATA_BYTE", address, static_cast<std::uint8_t>(value),
                    fw::forward_write_data_byte);
}
KV_EXPORT std::uint32_t write_data_word(std::uint32_t address, std::uint16_t value) {
  return write_data(10, "WRITE_DATA_WORD", address, value, fw::forward_write_data_word);
}
KV_EXPORT std::uint32_t write_data_long(std::uint32_t address, std::uint32_t value) {
  return write_data(11, "WRITE_DATA_LONG", address, value, fw::forward_write_data_long);
}

// Runs with Reentry::none, unlike the accesses in this group, which use Reentry::check. It touches
// no target address of its own and returns the status the forwarding routine reports.
KV_EXPORT std::uint32_t get_last_memory_status() {
  return framed<std::uint32_t>({14, Reentry::none}, kMemNoAccess, kMemNoAccess, [] {
    const std::uint32_t result = fw::forward_get_last_memory_status();
    export_log("MEM_RESULT: result = " + std::to_string(result));
    return result;
  });
}

KV_EXPORT std::uint32_t read_bytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                   std::uint32_t* done) {
  return transfer_bytes(28, "READ_BYTES", address, buffer, count, done, fw::forward_read_bytes);
}
KV_EXPORT std::uint32_t write_bytes(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count,
                                    std::uint32_t* done) {
  // The log is written after the call, so unlike the single-datum writes, a block write that
  // throws leaves no line with its address here.
  return transfer_bytes(29, "WRITE_BYTES", address, buffer, count, done, fw::forward_write_bytes);
}

// The one-byte answer comes straight from the forwarding routine, and status is passed on without
// being read or logged here.
KV_EXPORT std::uint8_t put_block(std::uint32_t access, std::uint32_t address, std::uint32_t count,
                                 std::uint32_t size, const std::uint8_t* buffer, std::uint8_t* status) {
  return block("PUT_BLOCK", "put_block", access, address, count, size, buffer, status, fw::forward_put_block);
}
KV_EXPORT std::uint8_t get_block(std::uint32_t access, std::uint32_t address, std::uint32_t count,
                                 std::uint32_t size, std::uint8_t* buffer, std::uint8_t* status) {
  // The buffer is dumped after the call, so the log shows its contents even when the answer is
  // FALSE.
  return block("get_block", "get_block", access, address, count, size, buffer, status, fw::forward_get_block);
}
