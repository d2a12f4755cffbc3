#include <array>

#include "a32_groups.h"

namespace kv::disasm {

void decode_halfword_multiply() {
  static constexpr std::array<std::string_view, 4> xy_suffixes = {"BB", "BT", "TB", "TT"};
  const std::uint32_t high = field(19, 16);  // Rd or RdHi
  const std::uint32_t low = field(15, 12);   // Ra or RdLo
  const std::uint32_t rm = field(11, 8);
  const std::uint32_t rn = field(3, 0);
  const std::string_view xy = xy_suffixes[(field(5, 5) << 1) | field(6, 6)];
  const std::string_view y = bit(6) ? "T" : "B";
  DisasmText& text = a32_text();
  switch (field(22, 21)) {
    case 0b00:
      text = DisasmText("SMLA") + xy + " " + register_operands({high, rn, rm, low});
      break;
    case 0b01:
      if (bit(5))
        text = DisasmText("SMULW") + y + " " + register_operands({high, rn, rm});
      else
        text = DisasmText("SMLAW") + y + " " + register_operands({high, rn, rm, low});
      break;
    // RdLo first, as in every other long multiply.
    case 0b10:
      text = DisasmText("SMLAL") + xy + " " + register_operands({low, high, rn, rm});
      break;
    default:
      text = DisasmText("SMUL") + xy + " " + register_operands({high, rn, rm});
      break;
  }
}

void decode_multiply() {
  const std::uint32_t high = field(19, 16);  // Rd or RdHi
  const std::uint32_t low = field(15, 12);   // Ra or RdLo
  const std::uint32_t rm = field(11, 8);
  const std::uint32_t rn = field(3, 0);
  DisasmText& text = a32_text();
  const std::uint32_t op = field(23, 20);
  switch (op >> 1) {
    case 0b000:
      text = DisasmText("MUL ") + register_operands({high, rn, rm});
      return;
    case 0b001:
      text = DisasmText("MLA ") + register_operands({high, rn, rm, low});
      return;
    case 0b010:
      if (op == 0b0100) text = DisasmText("UMAAL ") + register_operands({low, high, rn, rm});
      return;
    case 0b011:
      if (op == 0b0110) text = DisasmText("MLS ") + register_operands({high, rn, rm, low});
      return;
    case 0b100:
      text = DisasmText("UMULL ") + register_operands({low, high, rn, rm});
      return;
    case 0b101:
      text = DisasmText("UMLAL ") + register_operands({low, high, rn, rm});
      return;
    case 0b110:
      text = DisasmText("SMULL ") + register_operands({low, high, rn, rm});
      return;
    default:
      text = DisasmText("SMLAL ") + register_operands({low, high, rn, rm});
      return;
  }
}

}  // namespace kv::disasm
