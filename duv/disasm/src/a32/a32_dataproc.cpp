#include <array>

#include "a32_groups.h"

namespace kv::disasm {

namespace {

enum class OperandForm : std::uint8_t { register_shift, shifted_by_register, immediate };

constexpr std::uint32_t opcode_move = 0b1101;
constexpr std::uint32_t opcode_mvn = 0b1111;

std::string_view dp_mnemonic(std::uint32_t opcode) {
  static constexpr std::array<std::string_view, 16> mnemonics = {
      "AND ", "EOR ", "SUB ", "RSB ", "ADD ", "ADC ", "SBC ", "RSC ",
      "TST ", "TEQ ", "CMP ", "CMN ", "ORR ", "MOV ", "BIC ", "MVN "};
  return mnemonics[opcode & 0xFu];
}

bool is_compare(std::uint32_t opcode) { return (opcode & 0b1100) == 0b1000; }

// The second operand: Rm with its always-printed shift, Rm shifted by Rs, or
// the expanded immediate.
DisasmText second_operand(OperandForm form) {
  switch (form) {
    case OperandForm::register_shift:
      return DisasmText(reg(field(3, 0))) + shift_text(field(6, 5), field(11, 7));
    case OperandForm::shifted_by_register: {
      DisasmText text(reg(field(3, 0)));
      text += ',';
      text += shift_name(field(6, 5));
      text += ' ';
      text += reg(field(11, 8));
      return text;
    }
    case OperandForm::immediate:
      return a32_immediate_text(arm_expand_imm(field(11, 0)));
  }
  return {};
}

// MOV and the shift mnemonics that share its opcode.
void move_group_text(OperandForm form) {
  DisasmText& text = a32_text();
  const std::uint32_t rd = field(15, 12);
  const std::uint32_t rm = field(3, 0);
  const std::uint32_t type = field(6, 5);
  if (form == OperandForm::immediate) {
    text = DisasmText("MOV ") + register_operands({rd}) + "," + second_operand(form);
    return;
  }
  if (form == OperandForm::shifted_by_register) {
    text = DisasmText(shift_name(type)) + " " + register_operands({rd, rm, field(11, 8)});
    return;
  }
  const std::uint32_t amount = field(11, 7);
  if (amount == 0 && (type == 0 || type == 3)) {
    text = DisasmText(type == 0 ? "MOV " : "RRX ") + register_operands({rd, rm});
    return;
  }
  // A count field of 0 encodes a shift by 32 for LSR and ASR.
  const std::uint32_t count = (amount == 0) ? 32 : amount;
  text = DisasmText(shift_name(type)) + " " + register_operands({rd, rm}) + ",$" + hex_word(count);
}

void adr_text() {
  DisasmText target;
  const TargetKind kind = field(24, 21) == 0b0100 ? TargetKind::ADR_PLUS : TargetKind::ADR_MINUS;
  target_symbol_text(target, arm_expand_imm(field(11, 0)), kind);
  a32_text() = DisasmText("ADR ") + reg(field(15, 12)) + "," + target.view();
}

void data_processing_text(OperandForm form) {
  const std::uint32_t opcode = field(24, 21);
  if (opcode == opcode_move) return move_group_text(form);
  const bool sub_or_add = opcode == 0b0010 || opcode == 0b0100;
  if (form == OperandForm::immediate && sub_or_add && field(19, 16) == 15) return adr_text();

  DisasmText& text = a32_text();
  text = dp_mnemonic(opcode);
  if (is_compare(opcode))
    text += reg(field(19, 16));
  else if (opcode == opcode_mvn)
    text += reg(field(15, 12));
  else
    text += register_operands({field(15, 12), field(19, 16)});
  text += ',';
  text += second_operand(form);
}

}  // namespace

void decode_dp_register() { data_processing_text(OperandForm::register_shift); }
void decode_dp_register_shifted() { data_processing_text(OperandForm::shifted_by_register); }
void decode_dp_immediate() { data_processing_text(OperandForm::immediate); }

}  // namespace kv::disasm
