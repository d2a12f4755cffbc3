#include "a32_decoder.h"
#include "a32_groups.h"

namespace kv::disasm {

void decode_arm_instruction(std::uint32_t word) {
  DisasmState& state = disasm_state();
  state.instruction_word = word;
  state.arm_text = "UNDEFINED";
  if ((word >> 28) == 0xFu) return decode_unconditional();
  switch (field(27, 25)) {
    case 0b000:
    case 0b001:
      return decode_dp_misc();
    case 0b010:
      return decode_load_store_word();
    case 0b011:
      return bit(4) ? decode_media() : decode_load_store_word();
    case 0b100:
    case 0b101:
      return decode_branch_block();
    default:
      return decode_coprocessor();
  }
}

namespace {

void move_wide_text(std::string_view mnemonic) {
  DisasmText& text = a32_text();
  text = mnemonic;
  text += reg(field(15, 12));
  text += ",#$";
  text += hex_word((field(19, 16) << 12) | field(11, 0));
}

}  // namespace

void decode_dp_misc() {
  const std::uint32_t op1 = field(24, 20);
  const std::uint32_t op2 = field(7, 4);
  if (bit(25)) {
    if (op1 == 0b10000) return move_wide_text("MOVW ");
    if (op1 == 0b10100) return move_wide_text("MOVT ");
    if ((op1 & 0b11011) == 0b10010) return decode_hints();
    return decode_dp_immediate();
  }
  const bool misc_space = (op1 & 0b11001) == 0b10000;
  if (!misc_space && (op2 & 0b0001) == 0) return decode_dp_register();
  if (!misc_space && (op2 & 0b1001) == 0b0001) return decode_dp_register_shifted();
  if (misc_space && (op2 & 0b1000) == 0) return decode_misc();
  if (misc_space && (op2 & 0b1001) == 0b1000) return decode_halfword_multiply();
  if (op2 == 0b1001) return (op1 & 0b10000) ? decode_sync() : decode_multiply();
  const bool unprivileged_space = (op1 & 0b10010) == 0b00010;
  if (unprivileged_space && op2 == 0b1011) return decode_extra_load_store_unpriv();
  if (op2 == 0b1011 || (op2 & 0b1101) == 0b1101) return decode_extra_load_store();
}

}  // namespace kv::disasm
