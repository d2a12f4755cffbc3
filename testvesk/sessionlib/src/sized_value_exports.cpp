// Sized accesses with the host's access word and an optional status word.
// A refused or failed access writes MemNoAccess only through a status pointer
// that is not nil; its value then means nothing.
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

constexpr std::uint32_t kSizedKv = 806;
// Must match the number of names in the table below, since status_line uses it as the limit for a
// valid code.
constexpr std::uint32_t kMemResultNames = 7;

// The code indexes the table without a check, so a caller must first make sure it is below
// kMemResultNames, as status_line does. Code 2, for example, gives MemBusError.
std::string memory_result_name(std::uint32_t code) {
  static const char* const names[kMemResultNames] = {"MemOK",
                                                     "MemNoAccess",
                                                     "MemBusError",
                                                     "MemUnimplemented",
                                                     "MemUninitialized",
                                                     "MemProgrammingError",
                                                     "MemDummyKeepMeLast"};
  return names[code];
}

// The size of Value picks the formatter at compile time. Only sizes 1, 2, 4 and 8 have a branch,
// so another type would reach the end without a return value.
template <typename Value>
std::string value_hex(Value value) {
  if constexpr (sizeof(Value) == 1) return kv::hex_byte(value).str();
  if constexpr (sizeof(Value) == 2) return kv::hex_word(value).str();
  if constexpr (sizeof(Value) == 4) return kv::hex_text(value, 8);
  if constexpr (sizeof(Value) == 8) return kv::hex_int64(value).str();
}

// The status line under a sized access; `lead` is the text before MEM_RESULT.
std::string status_line(const std::string& lead, const std::uint32_t* status) {
  // The null test comes before the first read through the pointer.
  if (status == nullptr) return "  " + lead + " MEM_RESULT=(Not Requested)";
  // The range test protects the name table: 6 still finds the last name, while 7 falls through to
  // the ILLEGAL VALUE text.
  if (*status < kMemResultNames) return lead + " MEM_RESULT=" + memory_result_name(*status);
  return lead + " MEM_RESULT=(ILLEGAL VALUE!!!)";
}

void set_no_access(std::uint32_t* status) {
  if (status != nullptr) *status = kMemNoAccess;
}

// Runs one sized read inside run_framed. The body forwards the access and logs it. The same
// handler is passed for both of the last arguments, so the two cases end alike, with MemNoAccess
// in the status, if there is one, and a zero as the value.
template <typename Value, typename Forward>
Value read_value(const char* name, std::uint32_t access, std::uint32_t address, std::uint32_t* status,
                 Forward forward) {
  const auto refused = [&] {
    set_no_access(status);
    return Value{};
  };
  return run_framed(
      {kSizedKv, Reentry::check, name},
      [&] {
        // The access comes before the log lines, because they print its result and the status as
        // it stands afterwards.
        const Value value = forward(access, address, status);
        export_log(std::string(name) + ": access = $" + kv::hex_text(access, 8) +
                   " address = " + kv::hex_text(address, 8));
        export_log(status_line("                result = $" + value_hex(value), status));
        return value;
      },
      refused, refused);
}

// The counterpart of read_value for writes. There is no value to give back, so a single handler is
// enough, and all it does is set the status.
template <typename Value, typename Forward>
void write_value(const char* name, std::uint32_t access, std::uint32_t address, Value value,
                 std::uint32_t* status, Forward forward) {
  framed_procedure(
      {kSizedKv, Reentry::check, name},
      [&] {
        forward(access, address, value, status);
        // The datum is logged as a Value, already narrowed, so the log shows what was handed to
        // the forwarder and not the caller's wider argument.
        export_log(std::string(name) + ": access = $" + kv::hex_text(access, 8) +
                   " address = " + kv::hex_text(address, 8) + " datum = " + value_hex(value));
        export_log(status_line("               ", status));
      },
      [&] { set_no_access(status); });
}

}  // namespace

// The byte is unsigned and is widened with zeros on return: 0xFF comes back as 0x000000FF, not as
// a negative number.
KV_EXPORT std::uint32_t read_8bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* status) {
  return read_value<std::uint8_t>("read_8bit_value", access, address, status, fw::forward_read_8bit_value);
}
// Widened with zeros like the byte read, so 0x8000 comes back as 0x00008000.
KV_EXPORT std::uint32_t read_16bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* status) {
  return read_value<std::uint16_t>("read_16bit_value", access, address, status, fw::forward_read_16bit_value);
}
KV_EXPORT std::uint32_t read_32bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* status) {
  return read_value<std::uint32_t>("read_32bit_value", access, address, status, fw::forward_read_32bit_value);
}
// Only the result is 64 bits wide; the access word and the address stay at 32 bits, as for the
// other widths.
KV_EXPORT std::uint64_t read_64bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* status) {
  return read_value<std::uint64_t>("read_64bit_value", access, address, status, fw::forward_read_64bit_value);
}
// Only the low eight bits of value are used: 0x1234 is written as 0x34, and the upper bits are
// dropped without an error.
KV_EXPORT void write_8bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t value,
                                std::uint32_t* status) {
  write_value<std::uint8_t>("write_8bit_value", access, address, static_cast<std::uint8_t>(value), status,
                            fw::forward_write_8bit_value);
}
// Keeps the low sixteen bits, so 0x12345678 is written as 0x5678.
KV_EXPORT void write_16bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t value,
                                 std::uint32_t* status) {
  write_value<std::uint16_t>("write_16bit_value", access, address, static_cast<std::uint16_t>(value), status,
                             fw::forward_write_16bit_value);
}
// The argument already has the width of the access, so nothing is cut off here.
KV_EXPORT void write_32bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t value,
                                 std::uint32_t* status) {
  write_value<std::uint32_t>("write_32bit_value", access, address, value, status,
                             fw::forward_write_32bit_value);
}
// The value is taken as a full 64-bit argument, unlike the narrower writes, which share a 32-bit
// one.
KV_EXPORT void write_64bit_value(std::uint32_t access, std::uint32_t address, std::uint64_t value,
                                 std::uint32_t* status) {
  write_value<std::uint64_t>("write_64bit_value", access, address, value, status,
                             fw::forward_write_64bit_value);
}
