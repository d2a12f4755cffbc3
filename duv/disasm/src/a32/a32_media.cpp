#include <array>

#include "a32_groups.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t no_register = 0b1111;

void parallel_add_subtract(bool is_unsigned) {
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
  const std::string_view mnemonic = rows[field(21, 20) - 1][field(7, 5)];
  if (mnemonic.empty()) return;
  a32_text() = DisasmText(mnemonic) + register_operands({field(15, 12), field(19, 16), field(3, 0)});
}

// SXTB and friends: the plain form when Rn is 1111, the accumulating one
// otherwise, then the rotation in decimal.
void extend_text(std::string_view plain, std::string_view accumulating) {
  static constexpr std::array<std::string_view, 4> rotations = {"", ",ROR #8", ",ROR #16", ",ROR #24"};
  const std::uint32_t rd = field(15, 12);
  const std::uint32_t rn = field(19, 16);
  const std::uint32_t rm = field(3, 0);
  DisasmText& text = a32_text();
  if (rn == no_register)
    text = DisasmText(plain) + register_operands({rd, rm});
  else
    text = DisasmText(accumulating) + register_operands({rd, rn, rm});
  text += rotations[field(11, 10)];
}

void two_register_text(std::string_view mnemonic) {
  a32_text() = DisasmText(mnemonic) + register_operands({field(15, 12), field(3, 0)});
}

void saturate16_text(std::string_view mnemonic, std::uint32_t position) {
  a32_text() =
      DisasmText(mnemonic) + reg(field(15, 12)) + ",#$" + hex_word(position) + "," + reg(field(3, 0));
}

void pack_saturate_reverse() {
  const std::uint32_t op1 = field(24, 20);
  const std::uint32_t op2 = field(7, 5);
  const std::uint32_t rd = field(15, 12);
  const std::uint32_t rn = field(19, 16);
  const std::uint32_t rm = field(3, 0);
  DisasmText& text = a32_text();
  switch ((op1 << 3) | op2) {
    case (0b01000 << 3) | 0b011:
      return extend_text("SXTB16 ", "SXTAB16 ");
    case (0b01000 << 3) | 0b101:
      text = DisasmText("SEL ") + register_operands({rd, rn, rm});
      return;
    case (0b01010 << 3) | 0b001:
      return saturate16_text("SSAT16 ", field(19, 16) + 1);
    case (0b01010 << 3) | 0b011:
      return extend_text("SXTB ", "SXTAB ");
    case (0b01011 << 3) | 0b001:
      return two_register_text("REV ");
    case (0b01011 << 3) | 0b011:
      return extend_text("SXTH ", "SXTAH ");
    case (0b01011 << 3) | 0b101:
      return two_register_text("REV16 ");
    case (0b01100 << 3) | 0b011:
      return extend_text("UXTB16 ", "UXTAB16 ");
    case (0b01110 << 3) | 0b001:
      return saturate16_text("USAT16 ", field(19, 16));
    case (0b01110 << 3) | 0b011:
      return extend_text("UXTB ", "UXTAB ");
    case (0b01111 << 3) | 0b001:
      return two_register_text("RBIT ");
    case (0b01111 << 3) | 0b011:
      return extend_text("UXTH ", "UXTAH ");
    case (0b01111 << 3) | 0b101:
      return two_register_text("REVSH ");
    default:
      break;
  }
  const bool even_op2 = (op2 & 1u) == 0;
  if (op1 == 0b01000 && even_op2) {
    const bool top_bottom = bit(6);
    text = DisasmText(top_bottom ? "PKHTB " : "PKHBT ") + register_operands({rd, rn, rm}) +
           shift_text(top_bottom ? 2 : 0, field(11, 7));
    return;
  }
  if ((op1 & 0b11010) == 0b01010 && even_op2) {
    const bool is_unsigned = bit(22);
    const std::uint32_t position = is_unsigned ? field(20, 16) : field(20, 16) + 1;
    text = DisasmText(is_unsigned ? "USAT " : "SSAT ") + reg(rd) + ",#$" + hex_word(position) + "," +
           reg(rm) + shift_text(bit(6) ? 2 : 0, field(11, 7));
  }
}

void signed_multiply() {
  const std::uint32_t op1 = field(24, 20);
  const std::uint32_t op2 = field(7, 5);
  const std::uint32_t high = field(19, 16);  // Rd or RdHi
  const std::uint32_t low = field(15, 12);   // Ra or RdLo
  const std::uint32_t rm = field(11, 8);
  const std::uint32_t rn = field(3, 0);
  const bool swap_or_round = bit(5);
  DisasmText& text = a32_text();
  const auto three_or_four = [&](std::string_view accumulate, std::string_view plain, std::string_view mark) {
    if (low == no_register)
      text = DisasmText(plain) + mark + " " + register_operands({high, rn, rm});
    else
      text = DisasmText(accumulate) + mark + " " + register_operands({high, rn, rm, low});
  };
  const std::string_view exchange = swap_or_round ? "X" : "";
  const std::string_view round = swap_or_round ? "R" : "";
  switch (op1) {
    case 0b10000:
      if ((op2 >> 1) == 0b00) return three_or_four("SMLAD", "SMUAD", exchange);
      if ((op2 >> 1) == 0b01) return three_or_four("SMLSD", "SMUSD", exchange);
      return;
    case 0b10001:
      if (op2 == 0) text = DisasmText("SDIV ") + register_operands({high, rn, rm});
      return;
    case 0b10011:
      if (op2 == 0) text = DisasmText("UDIV ") + register_operands({high, rn, rm});
      return;
    case 0b10100:
      if ((op2 >> 1) == 0b00)
        text = DisasmText("SMLALD") + exchange + " " + register_operands({low, high, rn, rm});
      if ((op2 >> 1) == 0b01)
        text = DisasmText("SMLSLD") + exchange + " " + register_operands({low, high, rn, rm});
      return;
    case 0b10101:
      if ((op2 >> 1) == 0b00) return three_or_four("SMMLA", "SMMUL", round);
      if ((op2 >> 1) == 0b11)
        text = DisasmText("SMMLS") + round + " " + register_operands({high, rn, rm, low});
      return;
    default:
      return;
  }
}

void sum_of_differences() {
  const std::uint32_t rd = field(19, 16);
  const std::uint32_t ra = field(15, 12);
  const std::uint32_t rm = field(11, 8);
  const std::uint32_t rn = field(3, 0);
  if (ra == no_register)
    a32_text() = DisasmText("USAD8 ") + register_operands({rd, rn, rm});
  else
    a32_text() = DisasmText("USADA8 ") + register_operands({rd, rn, rm, ra});
}

void bit_field_text(std::string_view mnemonic, bool with_rn, std::uint32_t width) {
  DisasmText& text = a32_text();
  text = DisasmText(mnemonic) + reg(field(15, 12));
  if (with_rn) text += DisasmText(",") + reg(field(3, 0));
  text += ",#$";
  text += hex_word(field(11, 7));
  text += ",#$";
  text += hex_word(width);
}

}  // namespace

void decode_media() {
  const std::uint32_t op1 = field(24, 20);
  const std::uint32_t op2 = field(7, 5);
  const std::uint32_t lsb = field(11, 7);
  const std::uint32_t high_field = field(20, 16);
  if ((op1 >> 2) == 0b000 && (op1 & 3u) != 0) return parallel_add_subtract(false);
  if ((op1 >> 2) == 0b001 && (op1 & 3u) != 0) return parallel_add_subtract(true);
  if ((op1 >> 3) == 0b01) return pack_saturate_reverse();
  if ((op1 >> 3) == 0b10) return signed_multiply();
  if (op1 == 0b11000 && op2 == 0) return sum_of_differences();
  if ((op1 >> 1) == 0b1101 && (op2 & 3u) == 0b10) return bit_field_text("SBFX ", true, high_field + 1);
  if ((op1 >> 1) == 0b1111 && (op2 & 3u) == 0b10) return bit_field_text("UBFX ", true, high_field + 1);
  if ((op1 >> 1) == 0b1110 && (op2 & 3u) == 0) {
    // msb + 1 - lsb; an msb below the lsb shows as the wrapped 16-bit value.
    const std::uint32_t width = (high_field + 1u - lsb) & 0xFFFFu;
    const bool clear = field(3, 0) == no_register;
    return bit_field_text(clear ? "BFC " : "BFI ", !clear, width);
  }
}

}  // namespace kv::disasm
