/*
 * Builds the memory operand of a 32-bit load or store from the fields of its halfwords. The
 * literal, 12-bit and register forms are complete texts, while the 8-bit forms join the base
 * register to a tail from thumb_indexed_offset_text, chosen by the P, U and W bits. Offsets above
 * 0xFF get the same kind of tail here, with a three-digit number.
 */
#include "thumb_address_text.h"

namespace kv::disasm::thumb {

DisasmText literal_address_text(const ThumbInstruction& in) {
  // A zero offset is written too, so the sign from hw1[7] stays visible.
  return thumb_concat(",[PC,#", in.hw1_bit(7) ? "+" : "-", hex12_text(in.hw2_field(11, 0)), "]");
}

DisasmText offset12_address_text(const ThumbInstruction& in) {
  const std::uint32_t imm12 = in.hw2_field(11, 0);
  const std::string_view base = reg(in.hw1_field(3, 0));
  if (imm12 == 0) return thumb_concat("[", base, "]");
  return thumb_concat("[", base, ",#", hex12_text(imm12), "]");
}

DisasmText register_address_text(const ThumbInstruction& in, std::string_view shift_prefix) {
  const std::uint32_t shift = in.hw2_field(5, 4);
  const DisasmText registers = register_operands({in.hw1_field(3, 0), in.hw2_field(3, 0)});
  if (shift == 0) return thumb_concat("[", registers, "]");
  // With the prefix "#$" a shift of 2 ends the operand in ",LSL #$2]".
  return thumb_concat("[", registers, ",LSL ", shift_prefix, hex_digits(shift, 1), "]");
}

bool loadable_offset8_mode(std::uint32_t mode) {
  return mode == 0b1001 || mode == 0b1011 || mode == 0b1100 || mode == 0b1101 || mode == 0b1111;
}

DisasmText offset8_address_text(const ThumbInstruction& in) {
  DisasmText tail;
  thumb_indexed_offset_text(tail, in.hw2_field(7, 0), in.hw2_field(10, 8));
  return thumb_concat("[", reg(in.hw1_field(3, 0)), tail);
}

DisasmText thumb_offset_number_text(std::uint32_t value) {
  return DisasmText("$") + hex_digits(value, value > 0xFFu ? 3 : 2);
}

DisasmText thumb_wide_indexed_offset_text(std::uint32_t offset, std::uint32_t puw) {
  DisasmText text;
  if (offset <= 0xFFu) {
    thumb_indexed_offset_text(text, offset, puw);
    return text;
  }
  // Only the scaled offsets of the dual forms get here; they are never unindexed.
  const bool pre_indexed = puw & 0b100;
  const std::string_view sign = (puw & 0b010) ? "#+" : "#-";
  // Post-indexed: the bracket closes before the offset, and W is not consulted. Offset 0x104 with
  // U set gives "],#+$104".
  if (!pre_indexed) return thumb_concat("],", sign, thumb_offset_number_text(offset));
  return thumb_concat(",", sign, thumb_offset_number_text(offset), (puw & 0b001) ? "]!" : "]");
}

}  // namespace kv::disasm::thumb
