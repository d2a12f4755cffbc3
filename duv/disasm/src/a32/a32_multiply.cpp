/*
 * Decodes the A32 multiplies, with one function for the halfword forms and one for the full-width
 * forms. The same register fields serve both: bits 19..16 hold Rd or RdHi, bits 15..12 Ra or RdLo,
 * and the chosen operation decides which meaning applies and thus the operand order.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

DecodeStatus decode_halfword_multiply(const A32Instruction& in, DisasmText& text) {
  static constexpr std::array<std::string_view, 4> xy_suffixes = {"BB", "BT", "TB", "TT"};
  const std::uint32_t high = in.field(19, 16);  // Rd or RdHi
  const std::uint32_t low = in.field(15, 12);   // Ra or RdLo
  const std::uint32_t rm = in.field(11, 8);
  const std::uint32_t rn = in.field(3, 0);
  // Bit 5 picks the half of Rn and bit 6 that of Rm, so bit 5 clear with bit 6 set gives index 1,
  // "BT".
  const std::string_view xy = xy_suffixes[(in.field(5, 5) << 1) | in.field(6, 6)];
  const std::string_view y = in.bit(6) ? "T" : "B";
  switch (in.field(22, 21)) {
    case 0b00:
      return decoded_as(text, DisasmText("SMLA") + xy + " " + register_operands({high, rn, rm, low}));
    case 0b01:
      // In this group bit 5 separates SMULW from SMLAW and no longer names a half of Rn, so only y
      // is appended.
      if (in.bit(5))
        return decoded_as(text, DisasmText("SMULW") + y + " " + register_operands({high, rn, rm}));
      return decoded_as(text, DisasmText("SMLAW") + y + " " + register_operands({high, rn, rm, low}));
    // RdLo first, as in every other long multiply.
    case 0b10:
      return decoded_as(text, DisasmText("SMLAL") + xy + " " + register_operands({low, high, rn, rm}));
    default:
      return decoded_as(text, DisasmText("SMUL") + xy + " " + register_operands({high, rn, rm}));
  }
}

DecodeStatus decode_multiply(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t high = in.field(19, 16);  // Rd or RdHi
  const std::uint32_t low = in.field(15, 12);   // Ra or RdLo
  const std::uint32_t rm = in.field(11, 8);
  const std::uint32_t rn = in.field(3, 0);
  const std::uint32_t op = in.field(23, 20);
  // Bit 20 is shifted out, as most operations accept either value. UMAAL and MLS exist only with
  // it clear, so they compare the full op: 0b0100 is UMAAL, 0b0101 undefined.
  switch (op >> 1) {
    case 0b000:
      return decoded_as(text, DisasmText("MUL ") + register_operands({high, rn, rm}));
    case 0b001:
      return decoded_as(text, DisasmText("MLA ") + register_operands({high, rn, rm, low}));
    case 0b010:
      if (op == 0b0100)
        return decoded_as(text, DisasmText("UMAAL ") + register_operands({low, high, rn, rm}));
      return DecodeStatus::undefined;
    case 0b011:
      if (op == 0b0110) return decoded_as(text, DisasmText("MLS ") + register_operands({high, rn, rm, low}));
      return DecodeStatus::undefined;
    case 0b100:
      return decoded_as(text, DisasmText("UMULL ") + register_operands({low, high, rn, rm}));
    case 0b101:
      return decoded_as(text, DisasmText("UMLAL ") + register_operands({low, high, rn, rm}));
    case 0b110:
      return decoded_as(text, DisasmText("SMULL ") + register_operands({low, high, rn, rm}));
    default:
      return decoded_as(text, DisasmText("SMLAL ") + register_operands({low, high, rn, rm}));
  }
}

}  // namespace kv::disasm
