/*
 * Shows branch and offset fields as a sign followed by a hex magnitude. The Thumb branch helpers
 * first gather the scattered bits of two halfwords into one field; signed_field_text then splits
 * it into sign and size.
 */
#include "kv/disasm/internal/hex_text.h"

namespace kv::disasm {

namespace {
// Sign and fixed-width magnitude of a two's complement field of `bits` bits.
DisasmText signed_field_text(std::uint32_t field, unsigned bits, unsigned digits) {
  const std::uint32_t mask = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u);
  const std::uint32_t value = field & mask;
  const bool negative = (value >> (bits - 1)) & 1u;
  DisasmText text(negative ? "#-$" : "#+$");
  // Masking after the negation keeps the magnitude within the field: 0x7FF in 11 bits becomes
  // "#-$001", and 0x80 in 8 bits becomes "#-$80".
  text += hex_digits(negative ? (0u - value) & mask : value, digits);
  return text;
}
}  // namespace

DisasmText signed_hex8_text(std::int8_t value) {
  return signed_field_text(static_cast<std::uint8_t>(value), 8, 2);
}

DisasmText signed_imm11_text(std::uint32_t field) { return signed_field_text(field, 11, 3); }

DisasmText thumb_cond_branch_offset_text(std::uint16_t first, std::uint16_t second) {
  const std::uint32_t s = (first >> 10) & 1u;
  const std::uint32_t imm6 = first & 0x3Fu;
  const std::uint32_t j1 = (second >> 13) & 1u;
  const std::uint32_t j2 = (second >> 11) & 1u;
  const std::uint32_t imm11 = second & 0x7FFu;
  // J2 sits above J1 here and both are used unchanged. The result counts halfwords, as the implied
  // zero low bit is not added.
  const std::uint32_t offset = (s << 19) | (j2 << 18) | (j1 << 17) | (imm6 << 11) | imm11;
  return signed_field_text(offset, 20, 5);
}

DisasmText thumb_branch_offset_text(std::uint16_t first, std::uint16_t second) {
  const std::uint32_t s = (first >> 10) & 1u;
  const std::uint32_t imm10 = first & 0x3FFu;
  const std::uint32_t j1 = (second >> 13) & 1u;
  const std::uint32_t j2 = (second >> 11) & 1u;
  // In this longer form J1 and J2 are stored combined with the sign and must be undone. The pair
  // 0xF7FF, 0xFFFE has all three set, so I1 = I2 = 1, the field is 0xFFFFFE and the text is
  // "#-$000002".
  const std::uint32_t i1 = (~(j1 ^ s)) & 1u;
  const std::uint32_t i2 = (~(j2 ^ s)) & 1u;
  const std::uint32_t imm11 = second & 0x7FFu;
  const std::uint32_t offset = (s << 23) | (i1 << 22) | (i2 << 21) | (imm10 << 11) | imm11;
  return signed_field_text(offset, 24, 6);
}

}  // namespace kv::disasm
