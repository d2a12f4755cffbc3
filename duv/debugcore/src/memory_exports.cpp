// The memory exports. Their guard gives MemNoAccess for the exports with a
// result code, FALSE for the block calls (whose per-byte results then say
// "failed"), and result 1 through the value exports' out-argument.
#include <algorithm>

#include "export_table.h"
#include "kv/engine/memory_api.h"
#include "kv/engine/memory_cache.h"
#include "kv/trace_log.h"

namespace {

using kv::debugcore::byte_of;
using kv::debugcore::kFalse;
using kv::engine::guarded;
using kv::engine::guarded_procedure;
using kv::engine::MemNoAccess;

// MemNoAccess in the exports' own 32-bit type, for the returned code and the out-argument alike.
constexpr std::uint32_t kNoAccess = MemNoAccess;

void put_no_access(std::uint32_t* result) {
  if (result != nullptr) *result = kNoAccess;
}

// The value exports fail with 0 and result 1.
template <typename Read>
auto value_read(const char* name, std::uint32_t* result, Read read) {
  // The failure value is a zero of whatever type read returns. decltype does not run read, so
  // forming it does not access the target.
  return guarded(name, decltype(read()){0}, read, [&] { put_no_access(result); });
}

// The write exports return void, so result is where a failed write shows; a null result drops that
// report.
template <typename Write>
void value_write(const char* name, std::uint32_t* result, Write write) {
  guarded_procedure(name, write, [&] { put_no_access(result); });
}

}  // namespace

// Bound directly by hosts that read byte after byte: no exception flag, an
// exception reads as an unreadable byte.
KV_EXPORT std::uint16_t getmem_prim(std::uint32_t address) {
  try {
    return kv::engine::getmem_prim(address);
  } catch (...) {
    kv::debug_log("getmem_prim: exception caught: " + kv::engine::caught_exception_message());
    return kv::engine::kUnreadableByte;
  }
}

KV_EXPORT std::uint32_t mem_result() { return guarded("mem_result", kNoAccess, kv::engine::mem_result); }

// No failure step is given for the read_data exports: after an exception the code is MemNoAccess
// and nothing here sets *value, so a caller must test the code before using the value.
KV_EXPORT std::uint32_t read_data_byte(std::uint32_t addr, std::uint8_t* value) {
  return guarded("read_data_byte", kNoAccess, [&] { return kv::engine::read_data_byte(addr, value); });
}
KV_EXPORT std::uint32_t read_data_word(std::uint32_t addr, std::uint16_t* value) {
  return guarded("read_data_word", kNoAccess, [&] { return kv::engine::read_data_word(addr, value); });
}
KV_EXPORT std::uint32_t read_data_long(std::uint32_t addr, std::uint32_t* value) {
  return guarded("read_data_long", kNoAccess, [&] { return kv::engine::read_data_long(addr, value); });
}
// The code is all a caller gets. MemNoAccess after an exception does not tell whether the byte had
// already reached the target.
KV_EXPORT std::uint32_t write_data_byte(std::uint32_t addr, std::uint8_t value) {
  return guarded("write_data_byte", kNoAccess, [&] { return kv::engine::write_data_byte(addr, value); });
}
KV_EXPORT std::uint32_t write_data_word(std::uint32_t addr, std::uint16_t value) {
  return guarded("write_data_word", kNoAccess, [&] { return kv::engine::write_data_word(addr, value); });
}
KV_EXPORT std::uint32_t write_data_long(std::uint32_t addr, std::uint32_t value) {
  return guarded("write_data_long", kNoAccess, [&] { return kv::engine::write_data_long(addr, value); });
}

// The first argument is ignored. A returned 0 can be a real zero in memory or a failure, so
// *result has to tell them apart; it is handed to the engine for the normal path and to
// put_no_access for an exception.
KV_EXPORT std::uint8_t read_8bit_value(std::uint32_t, std::uint32_t address, std::uint32_t* result) {
  return value_read("read_8bit_value", result, [&] { return kv::engine::read_8bit_value(address, result); });
}
KV_EXPORT std::uint16_t read_16bit_value(std::uint32_t, std::uint32_t address, std::uint32_t* result) {
  return value_read("read_16bit_value", result,
                    [&] { return kv::engine::read_16bit_value(address, result); });
}
KV_EXPORT std::uint32_t read_32bit_value(std::uint32_t, std::uint32_t address, std::uint32_t* result) {
  return value_read("read_32bit_value", result,
                    [&] { return kv::engine::read_32bit_value(address, result); });
}
KV_EXPORT std::uint64_t read_64bit_value(std::uint32_t, std::uint32_t address, std::uint32_t* result) {
  return value_read("read_64bit_value", result,
                    [&] { return kv::engine::read_64bit_value(address, result); });
}

// The 8- and 16-bit forms write the low bits of datum.
KV_EXPORT void write_8bit_value(std::uint32_t, std::uint32_t address, std::uint32_t datum,
                                std::uint32_t* result) {
  // A datum of 0x1234 writes 0x34; the upper bits are dropped without an error.
  value_write("write_8bit_value", result,
              [&] { kv::engine::write_8bit_value(address, static_cast<std::uint8_t>(datum), result); });
}
KV_EXPORT void write_16bit_value(std::uint32_t, std::uint32_t address, std::uint32_t datum,
                                 std::uint32_t* result) {
  // A datum of 0x12345678 writes 0x5678.
  value_write("write_16bit_value", result,
              [&] { kv::engine::write_16bit_value(address, static_cast<std::uint16_t>(datum), result); });
}
KV_EXPORT void write_32bit_value(std::uint32_t, std::uint32_t address, std::uint32_t datum,
                                 std::uint32_t* result) {
  value_write("write_32bit_value", result, [&] { kv::engine::write_32bit_value(address, datum, result); });
}
// datum is 64 bits wide here, so a host must bind this export with a different signature from the
// three narrower ones.
KV_EXPORT void write_64bit_value(std::uint32_t, std::uint32_t address, std::uint64_t datum,
                                 std::uint32_t* result) {
  value_write("write_64bit_value", result, [&] { kv::engine::write_64bit_value(address, datum, result); });
}

// An exception leaves *count_read as it stood at that moment, since no failure step resets it, so
// test the returned code before using the count.
KV_EXPORT std::uint32_t read_bytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                   std::uint32_t* count_read) {
  return guarded("read_bytes", kNoAccess,
                 [&] { return kv::engine::read_bytes(address, buffer, count, count_read); });
}
KV_EXPORT std::uint32_t write_bytes(std::uint32_t address, const std::uint8_t* data, std::uint32_t count,
                                    std::uint32_t* count_written) {
  return guarded("write_bytes", kNoAccess,
                 [&] { return kv::engine::write_bytes(address, data, count, count_written); });
}
// The address is ignored: the engine is given count alone, so the answer cannot depend on where
// the bytes would go.
KV_EXPORT std::uint32_t test_write_bytes(std::uint32_t, std::uint32_t count, std::uint32_t* count_written) {
  return guarded(
      "test_write_bytes", kNoAccess, [&] { return kv::engine::test_write_bytes(count, count_written); },
      [&] {
        // Zeroed so that a caller does not take an old count for bytes that could be written.
        if (count_written != nullptr) *count_written = 0;
      });
}

// results, when given, must have room for num_bytes entries, as the failure step fills that many.
KV_EXPORT std::uint8_t put_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t num_bytes,
                                 std::uint32_t sizing, const std::uint8_t* data, std::uint8_t* results) {
  return guarded(
      "put_block", kFalse,
      [&] { return byte_of(kv::engine::put_block(accesstag, address, num_bytes, sizing, data, results)); },
      [&] {
        // Every entry is overwritten, also for bytes that were written before the exception: with
        // num_bytes 4, all four read kByteFailed. A count of 0 stores nothing.
        if (results != nullptr) std::fill_n(results, num_bytes, kv::engine::kByteFailed);
      });
}
KV_EXPORT std::uint8_t get_block(std::uint32_t accesstag, std::uint32_t address, std::uint32_t num_bytes,
                                 std::uint32_t sizing, std::uint8_t* data, std::uint8_t* results) {
  return guarded(
      "get_block", kFalse,
      [&] { return byte_of(kv::engine::get_block(accesstag, address, num_bytes, sizing, data, results)); },
      [&] {
        // data is not cleared. It may hold bytes that arrived before the exception, but their
        // results now say failed.
        if (results != nullptr) std::fill_n(results, num_bytes, kv::engine::kByteFailed);
      });
}
