// Bit fields through the evaluators' memory: the bytes that hold the field
// are read whole, the field taken out or put in by the file's byte order.
#include "kv/command/bit_field_value.h"

#include <array>

#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/debug_target_memory.h"
#include "kv/elf/elf_reader.h"
#include "kv/engine/memory_cache.h"

namespace kv::command {
namespace {

// The field is worked on in one 64-bit word. A field of 62 bits from bit 4 touches (4 + 62 + 7) /
// 8 = 9 bytes and is therefore not handled.
constexpr std::uint32_t kMaxFieldBytes = 8;

// A shift by the full 64 bits is undefined in C++, hence the separate case. Three bits give 7.
std::uint64_t field_mask(std::uint32_t bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// The bytes as one number in their byte order, and the shift of the field
// within it.
std::uint64_t assemble(std::span<const std::uint8_t> bytes, std::uint32_t count, bool big_endian) {
  // The bytes 12 34 (hex) become 0x3412 in little-endian order and 0x1234 in big-endian order.
  std::uint64_t word = 0;
  for (std::uint32_t i = 0; i < count; ++i)
    word |= std::uint64_t{bytes[i]} << (8 * (big_endian ? count - 1 - i : i));
  return word;
}

// The offset counts from the lowest bit of the first byte in little-endian files and from its
// highest bit in big-endian ones. For offset 4 and size 3 in one byte the shift is 4, or 8 - 4 - 3
// = 1.
std::uint32_t shift_of(const BitFieldPlace& place, std::uint32_t count) {
  return place.big_endian ? count * 8 - place.bit_offset - place.bit_size : place.bit_offset;
}

}  // namespace

// Zero stands for no field as well as for one that spans too many bytes, and callers treat both as
// nothing to do. Offset 6 with size 4 gives 17 / 8 = 2 bytes.
std::uint32_t bytes_holding(const BitFieldPlace& place) {
  const std::uint32_t bytes = (place.bit_offset + place.bit_size + 7) / 8;
  return place.bit_size == 0 || bytes > kMaxFieldBytes ? 0 : bytes;
}

// The result is not sign-extended. A buffer too short for the field gives 0, which looks the same
// as a field holding 0.
std::uint64_t extract_bit_field(std::span<const std::uint8_t> bytes, const BitFieldPlace& place) {
  const std::uint32_t count = bytes_holding(place);
  if (count == 0 || bytes.size() < count) return 0;
  return assemble(bytes, count, place.big_endian) >> shift_of(place, count) & field_mask(place.bit_size);
}

void insert_bit_field(std::span<std::uint8_t> bytes, const BitFieldPlace& place, std::uint64_t value) {
  const std::uint32_t count = bytes_holding(place);
  if (count == 0 || bytes.size() < count) return;
  const std::uint32_t shift = shift_of(place, count);
  // Value bits beyond the field's width are masked off, so the neighbouring bits survive.
  // Little-endian, offset 4, size 3, value 2 in the byte 0xFF: the mask is 0x70 and the result
  // 0x8F | 0x20 = 0xAF.
  const std::uint64_t mask = field_mask(place.bit_size) << shift;
  const std::uint64_t word = (assemble(bytes, count, place.big_endian) & ~mask) | ((value << shift) & mask);
  for (std::uint32_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(word >> (8 * (place.big_endian ? count - 1 - i : i)));
}

// A value in a register has no place, because reading and writing go through memory addresses. The
// byte order is that of the ELF image the reader currently holds.
std::optional<BitFieldPlace> bit_field_place(const SymbolValue& value) {
  if (value.bit_size == 0 || value.in_register()) return std::nullopt;
  const BitFieldPlace place{value.bit_offset, value.bit_size,
                            elf::elf_reader().image.byte_order() == elf::ByteOrder::big};
  if (bytes_holding(place) == 0) return std::nullopt;
  return place;
}

namespace {

// One unreadable byte fails the whole read, and the marker is tested before the value is narrowed
// to a byte. Bytes past `count` stay 0.
std::optional<std::array<std::uint8_t, kMaxFieldBytes>> read_holding_bytes(std::uint32_t address,
                                                                           std::uint32_t count) {
  std::array<std::uint8_t, kMaxFieldBytes> bytes{};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t byte = dbinfo::read_debug_byte(address + i);
    if (byte == dbinfo::kUnreadableByte) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(byte);
  }
  return bytes;
}

}  // namespace

std::optional<std::uint64_t> read_bit_field(const SymbolValue& value) {
  const std::optional<BitFieldPlace> place = bit_field_place(value);
  if (!place) return std::nullopt;
  const auto bytes = read_holding_bytes(value.location, bytes_holding(*place));
  if (!bytes) return std::nullopt;
  return extract_bit_field(*bytes, *place);
}

// Reads, changes and writes back. Nothing is written unless all holding bytes could be read, but a
// failing write returns FALSE after earlier bytes may have gone out. A field that already has the
// value succeeds without a write.
bool write_bit_field(const SymbolValue& value, std::uint64_t field) {
  const std::optional<BitFieldPlace> place = bit_field_place(value);
  if (!place) return false;
  const std::uint32_t count = bytes_holding(*place);
  auto bytes = read_holding_bytes(value.location, count);
  if (!bytes) return false;
  // insert_bit_field works in place, so the comparison below needs this copy.
  const auto before = *bytes;
  insert_bit_field(*bytes, *place, field);
  // Only the bytes the field changes go out.
  for (std::uint32_t i = 0; i < count; ++i)
    if ((*bytes)[i] != before[i] && !engine::cached_write_byte(value.location + i, (*bytes)[i])) return false;
  return true;
}

}  // namespace kv::command
