/*
 * Builds the text of A32 data-processing instructions. The caller has already settled the form of
 * the second operand; decode_data_processing goes by the opcode, first splitting off the MOV group
 * and the PC-relative ADR. What remains shares one layout of mnemonic, registers and second
 * operand, with the registers depending on the opcode.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

namespace {

constexpr std::uint32_t opcode_move = 0b1101;
constexpr std::uint32_t opcode_mvn = 0b1111;

// Each name ends in a space because the operands are appended directly.
std::string_view dp_mnemonic(std::uint32_t opcode) {
  static constexpr std::array<std::string_view, 16> mnemonics = {
      "AND ", "EOR ", "SUB ", "RSB ", "ADD ", "ADC ", "SBC ", "RSC ",
      "TST ", "TEQ ", "CMP ", "CMN ", "ORR ", "MOV ", "BIC ", "MVN "};
  return mnemonics[opcode & 0xFu];
}

// True for opcodes 8 to 11, TST to CMN, which set flags and have no destination register.
bool is_compare(std::uint32_t opcode) { return (opcode & 0b1100) == 0b1000; }

// The second operand: Rm with its always-printed shift, Rm shifted by Rs, or
// the expanded immediate.
DisasmText second_operand(const A32Instruction& in, OperandForm form) {
  switch (form) {
    case OperandForm::register_shift:
      return DisasmText(reg(in.field(3, 0))) + shift_text(in.field(6, 5), in.field(11, 7));
    case OperandForm::shifted_by_register: {
      DisasmText text(reg(in.field(3, 0)));
      text += ',';
      text += shift_name(in.field(6, 5));
      text += ' ';
      text += reg(in.field(11, 8));
      return text;
    }
    case OperandForm::immediate:
      // A field of 0x4FF is 0xFF rotated right by 8, so 0xFF000000 is printed.
      return a32_immediate_text(arm_expand_imm(in.field(11, 0)));
  }
  return {};
}

// MOV and the shift mnemonics that share its opcode.
DecodeStatus move_group_text(const A32Instruction& in, OperandForm form, DisasmText& text) {
  const std::uint32_t rd = in.field(15, 12);
  const std::uint32_t rm = in.field(3, 0);
  const std::uint32_t type = in.field(6, 5);
  if (form == OperandForm::immediate)
    return decoded_as(text, DisasmText("MOV ") + register_operands({rd}) + "," + second_operand(in, form));
  if (form == OperandForm::shifted_by_register)
    return decoded_as(text,
                      DisasmText(shift_name(type)) + " " + register_operands({rd, rm, in.field(11, 8)}));
  const std::uint32_t amount = in.field(11, 7);
  // A zero count has a meaning of its own for each type: 0xE1A00001 is "MOV R0,R1", 0xE1A00061 is
  // "RRX R0,R1", and 0xE1A00021 goes on to become "LSR R0,R1,$0020".
  if (amount == 0 && (type == 0 || type == 3))
    return decoded_as(text, DisasmText(type == 0 ? "MOV " : "RRX ") + register_operands({rd, rm}));
  // A count field of 0 encodes a shift by 32 for LSR and ASR.
  const std::uint32_t count = (amount == 0) ? 32 : amount;
  return decoded_as(
      text, DisasmText(shift_name(type)) + " " + register_operands({rd, rm}) + ",$" + hex_word(count));
}

DecodeStatus adr_text(const A32Instruction& in, DisasmText& text) {
  DisasmText target;
  // Only ADD and SUB arrive here, so anything but ADD is subtracted. 0xE28F0004 names the address
  // 12 past the instruction: 8 for the PC and 4 for the immediate.
  const TargetKind kind = in.field(24, 21) == 0b0100 ? TargetKind::ADR_PLUS : TargetKind::ADR_MINUS;
  target_symbol_text(target, arm_expand_imm(in.field(11, 0)), kind);
  return decoded_as(text, DisasmText("ADR ") + reg(in.field(15, 12)) + "," + target.view());
}

}  // namespace

DecodeStatus decode_data_processing(const A32Instruction& in, OperandForm form, DisasmText& text) {
  const std::uint32_t opcode = in.field(24, 21);
  if (opcode == opcode_move) return move_group_text(in, form, text);
  const bool sub_or_add = opcode == 0b0010 || opcode == 0b0100;
  // Only an immediate gives an address that can be computed here; with a register operand, PC
  // stays an ordinary Rn.
  if (form == OperandForm::immediate && sub_or_add && in.field(19, 16) == 15) return adr_text(in, text);

  text = dp_mnemonic(opcode);
  // Compares show only Rn and MVN only Rd; the other opcodes show Rd, then Rn.
  if (is_compare(opcode))
    text += reg(in.field(19, 16));
  else if (opcode == opcode_mvn)
    text += reg(in.field(15, 12));
  else
    text += register_operands({in.field(15, 12), in.field(19, 16)});
  text += ',';
  text += second_operand(in, form);
  return DecodeStatus::decoded;
}

}  // namespace kv::disasm
