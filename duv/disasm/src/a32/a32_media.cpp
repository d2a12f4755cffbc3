/*
 * Decodes the A32 media space: parallel arithmetic, packing, extension, saturation, byte reversal,
 * signed multiplies, divides and bit fields. The entry point at the end splits the word by bits
 * 24..20 and hands it to one helper per group, which looks at bits 7..5 for the exact operation.
 * Several groups use a register field of 1111 to mean that an operand is absent, which selects a
 * different mnemonic. Combinations without a match return undefined and leave text alone.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

namespace {

// Stands for "no operand" in the Rn, Ra or Rm position. It is the number of PC, so those forms
// cannot name PC there.
constexpr std::uint32_t no_register = 0b1111;

// Needs bits 21..20 to be nonzero: they count the rows from 1, and a zero would wrap the row index
// far past the table. decode_media checks this before calling.
DecodeStatus parallel_add_subtract(const A32Instruction& in, bool is_unsigned, DisasmText& text) {
  using Row = std::array<std::string_view, 8>;
  static constexpr std::array<Row, 3> signed_rows = {{
      {"SADD16 ", "SASX ", "SSAX ", "SSUB16 ", "SADD8 ", "", "", "SSUB8 "},
      {"QADD16 ", "QASX ", "QSAX ", "QSUB16 ", "QADD8 ", "", "", "QSUB8 "},
      {"SHADD16 ", "SHASX ", "SHSAX ", "SHSUB16 ", "SHADD8 ", "", "", "SHSUB8 "},
  }};
  static constexpr std::array<Row, 3> unsigned_rows = {{
      {"UADD16 ", "UASX ", "USAX ", "USUB16 ", "UADD8 ", "", "", "USUB8 "},
      {"UQADD16 ", "UQASX ", "UQSAX ", "UQSUB16 ", "UQADD8 ", "", "", "UQSUB8 "},
      {"UHADD16 ", "UHASX ", "UHSAX ", "UHSUB16 ", "UHADD8 ", "", "", "UHSUB8 "},
  }};
  const auto& rows = is_unsigned ? unsigned_rows : signed_rows;
  // Row by bits 21..20, column by bits 7..5. An unsigned word with 2 and 4 there reads row 1,
  // column 4: "UQADD8 ". The empty names at columns 5 and 6 mark encodings with no instruction.
  const std::string_view mnemonic = rows[in.field(21, 20) - 1][in.field(7, 5)];
  if (mnemonic.empty()) return DecodeStatus::undefined;
  return decoded_as(
      text, DisasmText(mnemonic) + register_operands({in.field(15, 12), in.field(19, 16), in.field(3, 0)}));
}

// SXTB and friends: the plain form when Rn is 1111, the accumulating one
// otherwise, then the rotation in decimal.
DecodeStatus extend_text(const A32Instruction& in, std::string_view plain, std::string_view accumulating,
                         DisasmText& text) {
  static constexpr std::array<std::string_view, 4> rotations = {"", ",ROR #8", ",ROR #16", ",ROR #24"};
  const std::uint32_t rd = in.field(15, 12);
  const std::uint32_t rn = in.field(19, 16);
  const std::uint32_t rm = in.field(3, 0);
  if (rn == no_register)
    text = DisasmText(plain) + register_operands({rd, rm});
  else
    text = DisasmText(accumulating) + register_operands({rd, rn, rm});
  // The field counts whole bytes: 2 gives ",ROR #16", and 0 prints no rotation.
  text += rotations[in.field(11, 10)];
  return DecodeStatus::decoded;
}

DecodeStatus two_register_text(const A32Instruction& in, std::string_view mnemonic, DisasmText& text) {
  return decoded_as(text, DisasmText(mnemonic) + register_operands({in.field(15, 12), in.field(3, 0)}));
}

// position is the final bit position, not the raw field: the signed form must have its 1 added by
// the caller, as the field stores the position less one.
DecodeStatus saturate16_text(const A32Instruction& in, std::string_view mnemonic, std::uint32_t position,
                             DisasmText& text) {
  return decoded_as(text, DisasmText(mnemonic) + reg(in.field(15, 12)) + ",#$" + hex_word(position) + "," +
                              reg(in.field(3, 0)));
}

// Tries exact op1 and op2 pairs first, then the pack and saturate forms, which leave part of op2
// free. The exact cases all have an odd op2 and the later tests want an even one, so neither can
// take the other's words.
DecodeStatus pack_saturate_reverse(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(24, 20);
  const std::uint32_t op2 = in.field(7, 5);
  const std::uint32_t rd = in.field(15, 12);
  const std::uint32_t rn = in.field(19, 16);
  const std::uint32_t rm = in.field(3, 0);
  switch ((op1 << 3) | op2) {
    case (0b01000 << 3) | 0b011:
      return extend_text(in, "SXTB16 ", "SXTAB16 ", text);
    case (0b01000 << 3) | 0b101:
      return decoded_as(text, DisasmText("SEL ") + register_operands({rd, rn, rm}));
    case (0b01010 << 3) | 0b001:
      // A field of 15 means saturation to 16 bits, printed as "#$0010". USAT16 below passes its
      // field unchanged.
      return saturate16_text(in, "SSAT16 ", in.field(19, 16) + 1, text);
    case (0b01010 << 3) | 0b011:
      return extend_text(in, "SXTB ", "SXTAB ", text);
    case (0b01011 << 3) | 0b001:
      return two_register_text(in, "REV ", text);
    case (0b01011 << 3) | 0b011:
      return extend_text(in, "SXTH ", "SXTAH ", text);
    case (0b01011 << 3) | 0b101:
      return two_register_text(in, "REV16 ", text);
    case (0b01100 << 3) | 0b011:
      return extend_text(in, "UXTB16 ", "UXTAB16 ", text);
    case (0b01110 << 3) | 0b001:
      return saturate16_text(in, "USAT16 ", in.field(19, 16), text);
    case (0b01110 << 3) | 0b011:
      return extend_text(in, "UXTB ", "UXTAB ", text);
    case (0b01111 << 3) | 0b001:
      return two_register_text(in, "RBIT ", text);
    case (0b01111 << 3) | 0b011:
      return extend_text(in, "UXTH ", "UXTAH ", text);
    case (0b01111 << 3) | 0b101:
      return two_register_text(in, "REVSH ", text);
    default:
      break;
  }
  // Only bit 5 is tested because the shift amount in bits 11..7 and the shift kind in bit 6 reach
  // into op2. Comparing all of op2 would lose words with an odd shift amount.
  const bool even_op2 = (op2 & 1u) == 0;
  if (op1 == 0b01000 && even_op2) {
    // Bit 6 decides both the mnemonic and the shift: type 2 (ASR) for PKHTB, type 0 (LSL) for
    // PKHBT.
    const bool top_bottom = in.bit(6);
    return decoded_as(text, DisasmText(top_bottom ? "PKHTB " : "PKHBT ") + register_operands({rd, rn, rm}) +
                                shift_text(top_bottom ? 2 : 0, in.field(11, 7)));
  }
  // The mask ignores bits 22 and 20: the first tells USAT from SSAT, the second is the top bit of
  // the five-bit position.
  if ((op1 & 0b11010) == 0b01010 && even_op2) {
    const bool is_unsigned = in.bit(22);
    // The signed field is stored less one: 7 means 8 for SSAT but stays 7 for USAT, and 31 gives
    // SSAT its largest position, 32.
    const std::uint32_t position = is_unsigned ? in.field(20, 16) : in.field(20, 16) + 1;
    return decoded_as(text, DisasmText(is_unsigned ? "USAT " : "SSAT ") + reg(rd) + ",#$" +
                                hex_word(position) + "," + reg(rm) +
                                shift_text(in.bit(6) ? 2 : 0, in.field(11, 7)));
  }
  return DecodeStatus::undefined;
}

// The upper two bits of op2 choose the operation and bit 5 is a flag, printed as "X" (exchange
// halves) or "R" (round) depending on the group. The divides have no such flag and need all of op2
// to be zero.
DecodeStatus signed_multiply(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(24, 20);
  const std::uint32_t op2 = in.field(7, 5);
  const std::uint32_t high = in.field(19, 16);  // Rd or RdHi
  const std::uint32_t low = in.field(15, 12);   // Ra or RdLo
  const std::uint32_t rm = in.field(11, 8);
  const std::uint32_t rn = in.field(3, 0);
  const bool swap_or_round = in.bit(5);
  // Ra of 1111 means nothing is accumulated, so the plain name is used with three operands. With
  // op1 10000, op2 001 and Ra 1111 the result is "SMUADX " and Rd,Rn,Rm; with Ra 4 it is "SMLADX "
  // and R4 comes last.
  const auto three_or_four = [&](std::string_view accumulate, std::string_view plain, std::string_view mark) {
    if (low == no_register)
      return decoded_as(text, DisasmText(plain) + mark + " " + register_operands({high, rn, rm}));
    return decoded_as(text, DisasmText(accumulate) + mark + " " + register_operands({high, rn, rm, low}));
  };
  const std::string_view exchange = swap_or_round ? "X" : "";
  const std::string_view round = swap_or_round ? "R" : "";
  switch (op1) {
    case 0b10000:
      if ((op2 >> 1) == 0b00) return three_or_four("SMLAD", "SMUAD", exchange);
      if ((op2 >> 1) == 0b01) return three_or_four("SMLSD", "SMUSD", exchange);
      break;
    case 0b10001:
      if (op2 == 0) return decoded_as(text, DisasmText("SDIV ") + register_operands({high, rn, rm}));
      break;
    case 0b10011:
      if (op2 == 0) return decoded_as(text, DisasmText("UDIV ") + register_operands({high, rn, rm}));
      break;
    case 0b10100:
      // The long forms hold their result in two registers, so 1111 in the low field has no special
      // meaning here, and RdLo is printed before RdHi.
      if ((op2 >> 1) == 0b00)
        return decoded_as(text,
                          DisasmText("SMLALD") + exchange + " " + register_operands({low, high, rn, rm}));
      if ((op2 >> 1) == 0b01)
        return decoded_as(text,
                          DisasmText("SMLSLD") + exchange + " " + register_operands({low, high, rn, rm}));
      break;
    case 0b10101:
      if ((op2 >> 1) == 0b00) return three_or_four("SMMLA", "SMMUL", round);
      // Does not go through three_or_four: SMMLS has no form without Ra.
      if ((op2 >> 1) == 0b11)
        return decoded_as(text, DisasmText("SMMLS") + round + " " + register_operands({high, rn, rm, low}));
      break;
    default:
      break;
  }
  return DecodeStatus::undefined;
}

// Ra of 1111 again drops the accumulator: USAD8 has three operands, USADA8 four.
DecodeStatus sum_of_differences(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t rd = in.field(19, 16);
  const std::uint32_t ra = in.field(15, 12);
  const std::uint32_t rm = in.field(11, 8);
  const std::uint32_t rn = in.field(3, 0);
  if (ra == no_register) return decoded_as(text, DisasmText("USAD8 ") + register_operands({rd, rn, rm}));
  return decoded_as(text, DisasmText("USADA8 ") + register_operands({rd, rn, rm, ra}));
}

// width is the finished bit count, since the extracts and the inserts derive it differently.
// with_rn is false for BFC, whose Rn field only marks the form.
DecodeStatus bit_field_text(const A32Instruction& in, std::string_view mnemonic, bool with_rn,
                            std::uint32_t width, DisasmText& text) {
  text = DisasmText(mnemonic) + reg(in.field(15, 12));
  if (with_rn) text += DisasmText(",") + reg(in.field(3, 0));
  text += ",#$";
  text += hex_word(in.field(11, 7));
  text += ",#$";
  text += hex_word(width);
  return DecodeStatus::decoded;
}

}  // namespace

DecodeStatus decode_media(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(24, 20);
  const std::uint32_t op2 = in.field(7, 5);
  const std::uint32_t lsb = in.field(11, 7);
  const std::uint32_t high_field = in.field(20, 16);
  // The low two bits must be nonzero, as the row lookup in parallel_add_subtract relies on it.
  // Words with zero there match none of the tests below and end as undefined.
  if ((op1 >> 2) == 0b000 && (op1 & 3u) != 0) return parallel_add_subtract(in, false, text);
  if ((op1 >> 2) == 0b001 && (op1 & 3u) != 0) return parallel_add_subtract(in, true, text);
  if ((op1 >> 3) == 0b01) return pack_saturate_reverse(in, text);
  if ((op1 >> 3) == 0b10) return signed_multiply(in, text);
  if (op1 == 0b11000 && op2 == 0) return sum_of_differences(in, text);
  // Bit 7 is the lowest bit of lsb, so only the lower two bits of op2 are compared. high_field
  // holds the width less one: 7 extracts 8 bits.
  if ((op1 >> 1) == 0b1101 && (op2 & 3u) == 0b10)
    return bit_field_text(in, "SBFX ", true, high_field + 1, text);
  if ((op1 >> 1) == 0b1111 && (op2 & 3u) == 0b10)
    return bit_field_text(in, "UBFX ", true, high_field + 1, text);
  if ((op1 >> 1) == 0b1110 && (op2 & 3u) == 0) {
    // msb + 1 - lsb; an msb below the lsb shows as the wrapped 16-bit value.
    const std::uint32_t width = (high_field + 1u - lsb) & 0xFFFFu;
    const bool clear = in.field(3, 0) == no_register;
    return bit_field_text(in, clear ? "BFC " : "BFI ", !clear, width, text);
  }
  return DecodeStatus::undefined;
}

}  // namespace kv::disasm
