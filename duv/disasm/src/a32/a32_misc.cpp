#include <array>

#include "a32_groups.h"

namespace kv::disasm {

void decode_hints() {
  DisasmText& text = a32_text();
  // Only op = 0 with op1 = 0000 holds hints; everything else here is an
  // MSR with an immediate, which is not printed.
  if (bit(22) || field(19, 16) != 0) {
    text = " ";
    return;
  }
  const std::uint32_t op2 = field(7, 0);
  static constexpr std::array<std::string_view, 5> hints = {"NOP", "YIELD", "WFE", "WFI", "SEV"};
  if (op2 < hints.size())
    text = hints[op2];
  else if ((op2 & 0xF0u) == 0xF0u)
    text = DisasmText("DBG #$") + hex_word(op2 & 0xFu);
}

void decode_misc() {
  DisasmText& text = a32_text();
  const std::uint32_t op = field(22, 21);
  const std::uint32_t rm = field(3, 0);
  const std::uint32_t rd = field(15, 12);
  const std::uint32_t imm16 = (field(19, 8) << 4) | field(3, 0);
  switch (field(6, 4)) {
    case 0b000:
      text = " ";
      break;
    case 0b001:
      if (op == 0b01) text = DisasmText("BX ") + reg(rm);
      if (op == 0b11) text = DisasmText("CLZ ") + register_operands({rd, rm});
      break;
    case 0b010:
      if (op == 0b01) text = DisasmText("BXJ ") + reg(rm);
      break;
    case 0b011:
      if (op == 0b01) text = DisasmText("BLX ") + reg(rm);
      break;
    case 0b101: {
      static constexpr std::array<std::string_view, 4> saturating = {"QADD ", "QSUB ", "QDADD ", "QDSUB "};
      text = DisasmText(saturating[op]) + register_operands({rd, rm, field(19, 16)});
      break;
    }
    case 0b110:
      if (op == 0b11) text = "ERET";
      break;
    case 0b111:
      if (op == 0b01) text = DisasmText("BKPT $") + hex_word(imm16);
      if (op == 0b10) text = DisasmText("HVC $") + hex_word(imm16);
      if (op == 0b11) text = DisasmText("SMC $") + hex_word(field(3, 0));
      break;
    default:
      break;
  }
}

}  // namespace kv::disasm
