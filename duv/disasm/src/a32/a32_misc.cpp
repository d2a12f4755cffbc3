/*
 * Decodes the hints and the miscellaneous group: branches by register, CLZ, saturating adds and
 * subtracts, and the exception-generating calls. Both functions select on small opcode fields and
 * return the text at once. Some accepted encodings yield a lone blank with a decoded status, so a
 * blank text is not a failure.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

DecodeStatus decode_hints(const A32Instruction& in, DisasmText& text) {
  // Only op = 0 with op1 = 0000 holds hints; everything else here is an
  // MSR with an immediate, which is not printed.
  if (in.bit(22) || in.field(19, 16) != 0) return decoded_as(text, " ");
  const std::uint32_t op2 = in.field(7, 0);
  static constexpr std::array<std::string_view, 5> hints = {"NOP", "YIELD", "WFE", "WFI", "SEV"};
  // Values 0 to 4 index the table directly; 0xF0 to 0xFF are DBG with the option in the low
  // nibble, so 0xF5 gives "DBG #$0005".
  if (op2 < hints.size()) return decoded_as(text, hints[op2]);
  if ((op2 & 0xF0u) == 0xF0u) return decoded_as(text, DisasmText("DBG #$") + hex_word(op2 & 0xFu));
  return DecodeStatus::undefined;
}

DecodeStatus decode_misc(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op = in.field(22, 21);
  const std::uint32_t rm = in.field(3, 0);
  const std::uint32_t rd = in.field(15, 12);
  // The immediate is split around bits 7..4: 0x123 above and 4 below make 0x1234. SMC has only the
  // low four bits.
  const std::uint32_t imm16 = (in.field(19, 8) << 4) | in.field(3, 0);
  switch (in.field(6, 4)) {
    case 0b000:
      return decoded_as(text, " ");
    case 0b001:
      if (op == 0b01) return decoded_as(text, DisasmText("BX ") + reg(rm));
      if (op == 0b11) return decoded_as(text, DisasmText("CLZ ") + register_operands({rd, rm}));
      break;
    case 0b010:
      if (op == 0b01) return decoded_as(text, DisasmText("BXJ ") + reg(rm));
      break;
    case 0b011:
      if (op == 0b01) return decoded_as(text, DisasmText("BLX ") + reg(rm));
      break;
    case 0b101: {
      static constexpr std::array<std::string_view, 4> saturating = {"QADD ", "QSUB ", "QDADD ", "QDSUB "};
      // All four values of op are valid here, so the index needs no check. Rn is printed last,
      // after Rm.
      return decoded_as(text, DisasmText(saturating[op]) + register_operands({rd, rm, in.field(19, 16)}));
    }
    case 0b110:
      if (op == 0b11) return decoded_as(text, "ERET");
      break;
    case 0b111:
      if (op == 0b01) return decoded_as(text, DisasmText("BKPT $") + hex_word(imm16));
      if (op == 0b10) return decoded_as(text, DisasmText("HVC $") + hex_word(imm16));
      if (op == 0b11) return decoded_as(text, DisasmText("SMC $") + hex_word(in.field(3, 0)));
      break;
    default:
      break;
  }
  return DecodeStatus::undefined;
}

}  // namespace kv::disasm
