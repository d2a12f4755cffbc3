/*
 * Reads and writes one register in the way its RegisterSlot describes, translating between
 * protocol hex text and session library calls. The slot's access kind picks the path: a plain
 * 32-bit register, one byte within such a register, a 64-bit record or a vector record. A read
 * yields nullopt unless the library answers 1. A write checks its text before it calls the
 * library, and so tells unusable text (bad_value) from a request the library did not accept
 * (refused).
 */
#include "kv/gdbserver/register_access.h"

#include <array>

#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/packed.h"

namespace kv::gdbserver {
namespace {

constexpr u32 kRead64Feature = 0x59000000;
constexpr u32 kWrite64Feature = 0x59000001;
constexpr u32 kReadVectorFeature = 0x59000010;
constexpr u32 kWriteVectorFeature = 0x59000011;
constexpr std::size_t kVectorElements = 32;

struct KV_PACKED Register64Record {
  u32 number;
  u32 low;
  u32 high;
};
// The library receives the record as a bare pointer, so the layout must not shift: three 4-byte
// words make 12, with high at 8.
KV_CHECK_RECORD(Register64Record, 12);
KV_CHECK_OFFSET(Register64Record, high, 8);

struct KV_PACKED VectorRecord {
  u32 number;
  std::array<u16, kVectorElements> elements;
};
// 4 bytes of number and 32 elements of 2 bytes make 68.
KV_CHECK_RECORD(VectorRecord, 68);
KV_CHECK_OFFSET(VectorRecord, elements, 4);

std::optional<u32> read_plain(u32 number) {
  u32 value = 0;
  if (session_api().get_register(number, &value) != 1) return std::nullopt;
  return value;
}

std::optional<VectorRecord> read_vector(u32 number) {
  VectorRecord record{number, {}};
  if (session_api().special_features(kReadVectorFeature, 0, &record) != 1) return std::nullopt;
  return record;
}

// slot.size cuts the value to its low bytes: 0x12345678 with size 2 gives "5678" in big-endian
// order and "7856" in little-endian order.
std::string hex_in_order(std::uint64_t value, const RegisterSlot& slot) {
  return slot.big_endian ? big_endian_hex(value, slot.size) : little_endian_hex(value, slot.size);
}

std::optional<std::string> read_vector_slot(const RegisterSlot& slot) {
  const std::optional<VectorRecord> record = read_vector(slot.number);
  if (!record) return std::nullopt;
  std::string hex;
  for (const u16 element : record->elements)
    hex += slot.access == RegisterAccess::vector_bit0 ? big_endian_hex(element & 1u, 1)
                                                      : big_endian_hex(element, 2);
  // Bit 0 of each element was written as one byte, "00" or "01", which gives 64 digits. Another 64
  // zeros fill the text to the 128 digits that register_digits reports for a 64-byte slot.
  if (slot.access == RegisterAccess::vector_bit0) hex.append(2 * kVectorElements, '0');
  return hex;
}

// The vector record's elements from 4 (or, for bit 0, 1) digits each.
std::optional<VectorRecord> vector_record_of(const RegisterSlot& slot, std::string_view value) {
  const std::size_t digits = slot.access == RegisterAccess::vector_bit0 ? 1 : 4;
  // Needs 32 digits for bit 0 and 128 for whole elements; digits beyond the last element are
  // ignored.
  if (value.size() < digits * kVectorElements) return std::nullopt;
  VectorRecord record{slot.number, {}};
  for (std::size_t i = 0; i < kVectorElements; ++i) {
    const std::optional<std::uint64_t> element = parse_hex_number(value.substr(i * digits, digits));
    if (!element) return std::nullopt;
    // Four hex digits are at most 0xFFFF, so the cast loses nothing.
    record.elements[i] = static_cast<u16>(*element);
  }
  return record;
}

RegisterWrite outcome(bool accepted) { return accepted ? RegisterWrite::done : RegisterWrite::refused; }

// A read-modify-write: the library sets whole registers only, so the current word is fetched to
// keep the other three bytes. Digits after the first two are ignored.
RegisterWrite write_byte_of_word(const RegisterSlot& slot, std::string_view value) {
  const std::optional<std::string> byte = value.size() >= 2 ? bytes_of_hex(value.substr(0, 2)) : std::nullopt;
  if (!byte) return RegisterWrite::bad_value;
  const std::optional<u32> word = read_plain(slot.number);
  if (!word) return RegisterWrite::refused;
  // byte_index must be 0 to 3, since shifting a 32-bit word by 32 or more is undefined.
  const unsigned shift = 8 * slot.byte_index;
  // With byte_index 2, word 0x11223344 and new byte 0xAA, the mask clears bits 16 to 23 and the
  // result is 0x11AA3344.
  const u32 merged = (*word & ~(0xFFu << shift)) | static_cast<u32>(static_cast<u8>((*byte)[0])) << shift;
  return outcome(session_api().set_register(slot.number, merged) == 1);
}

// Little-endian text must have exactly two digits per byte of the slot, while big-endian text may
// be shorter or have leading zeros.
RegisterWrite write_plain(const RegisterSlot& slot, std::string_view value) {
  const std::optional<std::uint64_t> number =
      slot.big_endian ? parse_hex_number(value) : parse_little_endian_hex(value, slot.size);
  // The parser can return up to 64 bits, so larger values are refused here instead of being cut by
  // the cast below.
  if (!number || *number > 0xFFFFFFFFu) return RegisterWrite::bad_value;
  return outcome(session_api().set_register(slot.number, static_cast<u32>(*number)) == 1);
}

RegisterWrite write_wide(const RegisterSlot& slot, std::string_view value) {
  const std::optional<std::uint64_t> number = parse_little_endian_hex(value, slot.size);
  if (!number) return RegisterWrite::bad_value;
  // 0x1122334455667788 is split into low 0x55667788 and high 0x11223344.
  Register64Record record{slot.number, static_cast<u32>(*number), static_cast<u32>(*number >> 32)};
  return outcome(session_api().special_features(kWrite64Feature, 1, &record) == 1);
}

}  // namespace

std::optional<std::string> read_register_slot(const RegisterSlot& slot) {
  switch (slot.access) {
    case RegisterAccess::plain: {
      const std::optional<u32> value = read_plain(slot.number);
      if (!value) return std::nullopt;
      return hex_in_order(*value, slot);
    }
    case RegisterAccess::byte_of_word: {
      const std::optional<u32> value = read_plain(slot.number);
      if (!value) return std::nullopt;
      // Byte 1 of 0x11223344 is moved down to give 0x112233, and size 1 keeps only its lowest
      // byte, "33".
      return little_endian_hex(*value >> (8 * slot.byte_index), 1);
    }
    case RegisterAccess::wide: {
      // The number goes in with the record and the library fills in both halves.
      Register64Record record{slot.number, 0, 0};
      if (session_api().special_features(kRead64Feature, 0, &record) != 1) return std::nullopt;
      return little_endian_hex(static_cast<std::uint64_t>(record.high) << 32 | record.low, slot.size);
    }
    case RegisterAccess::vector_elements:
    case RegisterAccess::vector_bit0:
      return read_vector_slot(slot);
  }
  // Each case above returns, so this is reached only by an access value that has no case.
  return std::nullopt;
}

RegisterWrite write_register_slot(const RegisterSlot& slot, std::string_view value) {
  switch (slot.access) {
    case RegisterAccess::plain:
      return write_plain(slot, value);
    case RegisterAccess::byte_of_word:
      return write_byte_of_word(slot, value);
    case RegisterAccess::wide:
      return write_wide(slot, value);
    case RegisterAccess::vector_elements:
    case RegisterAccess::vector_bit0: {
      std::optional<VectorRecord> record = vector_record_of(slot, value);
      if (!record) return RegisterWrite::bad_value;
      return outcome(session_api().special_features(kWriteVectorFeature, 1, &*record) == 1);
    }
  }
  return RegisterWrite::refused;
}

// Two hex digits for each byte.
std::size_t register_digits(const RegisterSlot& slot) { return 2 * static_cast<std::size_t>(slot.size); }

}  // namespace kv::gdbserver
