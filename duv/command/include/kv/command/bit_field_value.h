// The value of a bit field that a watch names, read and written through the
// evaluators' memory: only the field's bits of the bytes that hold it are
// written, the bits around it keep what they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kv/command/symbol_expression.h"

namespace kv::command {

// Where a field lies in the bytes from its member's location (the type
// record's member_bit_offsets and member_bit_sizes).
struct BitFieldPlace {
  std::uint32_t bit_offset = 0;
  std::uint32_t bit_size = 0;
  bool big_endian = false;
};

// How many bytes from the location hold the field; 0 when it does not fit
// in eight.
std::uint32_t bytes_holding(const BitFieldPlace& place);
// The field's bits, zero-extended.
std::uint64_t extract_bit_field(std::span<const std::uint8_t> bytes, const BitFieldPlace& place);
// The bytes with `value` (cut to the field's width) in the field.
void insert_bit_field(std::span<std::uint8_t> bytes, const BitFieldPlace& place, std::uint64_t value);

// The place of a watch value that is a bit field, in the byte order of the
// last ELF file read; none for a whole value or one held in a register.
std::optional<BitFieldPlace> bit_field_place(const SymbolValue& value);
// The field's value; none when it is no bit field or a byte cannot be read.
std::optional<std::uint64_t> read_bit_field(const SymbolValue& value);
// False when it is no bit field, a byte cannot be read, or a write is refused.
bool write_bit_field(const SymbolValue& value, std::uint64_t field);

}  // namespace kv::command
