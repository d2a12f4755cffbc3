// 32-bit data processing with a modified immediate and with a plain binary
// immediate.
#include <array>

#include "thumb_instruction.h"

namespace kv::disasm::thumb {

namespace {

// How a modified-immediate opcode turns into a text.
enum class ImmediateForm : std::uint8_t {
  undefined,
  logical,     // Rd,Rn; a compare when Rd is PC
  logical_or,  // Rd,Rn; a move when Rn is PC
  arithmetic,  // Rd,Rn with the SP rules of ADD and SUB; a compare when Rd is PC
  plain,       // Rd,Rn, no alternative form
};

struct ImmediateOp {
  std::string_view mnemonic;
  ImmediateForm form;
  std::string_view alternative;  // the compare or move of the alternative form
};

constexpr std::array<ImmediateOp, 16> immediate_ops = {{
    {"AND", ImmediateForm::logical, "TST"},
    {"BIC", ImmediateForm::plain, ""},
    {"ORR", ImmediateForm::logical_or, "MOV"},
    {"ORN", ImmediateForm::logical_or, "MVN"},
    {"EOR", ImmediateForm::logical, "TEQ"},
    {"", ImmediateForm::undefined, ""},
    {"", ImmediateForm::undefined, ""},
    {"", ImmediateForm::undefined, ""},
    {"ADD", ImmediateForm::arithmetic, "CMN"},
    {"", ImmediateForm::undefined, ""},
    {"ADC", ImmediateForm::plain, ""},
    {"SBC", ImmediateForm::plain, ""},
    {"", ImmediateForm::undefined, ""},
    {"SUB", ImmediateForm::arithmetic, "CMP"},
    {"RSB", ImmediateForm::plain, ""},
    {"", ImmediateForm::undefined, ""},
}};

// Three digits where the constant fits them, else all eight, so that no
// constant is ever shown cut. Three-operand forms show byte-pattern
// constants with eight digits as well.
DisasmText modified_immediate_text(std::uint32_t value, bool eight_digits) {
  return DisasmText(",#") + (eight_digits || value > 0xFFFu ? hex32_text(value) : hex12_text(value));
}

}  // namespace

void decode_modified_immediate(ThumbInstruction& in) {
  const ImmediateOp& op = immediate_ops[in.hw1_field(8, 5)];
  if (op.form == ImmediateForm::undefined) return;

  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  DisasmState& state = disasm_state();
  state.replicated_imm_flag = false;
  const std::uint32_t imm12 = (in.hw1_field(10, 10) << 11) | (in.hw2_field(14, 12) << 8) | in.hw2_field(7, 0);
  const std::uint32_t value = thumb_expand_imm(imm12);
  const bool replicated = state.replicated_imm_flag;
  state.replicated_imm_flag = false;

  const DisasmText two_operand = modified_immediate_text(value, false);
  const DisasmText three_operand = modified_immediate_text(value, replicated);
  const std::string_view s = s_suffix(thumb2_s_bit());
  DisasmText& text = in.decoded_text;

  switch (op.form) {
    case ImmediateForm::logical:
      if (rd == 15) {
        text = thumb_concat(op.alternative, " ", reg(rn), two_operand);
        in.mark_unpredictable_if(bad_reg(rn));
        return;
      }
      in.mark_unpredictable_if(any_bad_reg({rd, rn}));
      break;
    case ImmediateForm::logical_or:
      if (rn == 15) {
        text = thumb_concat(op.alternative, s, " ", reg(rd), two_operand);
        in.mark_unpredictable_if(bad_reg(rd));
        return;
      }
      in.mark_unpredictable_if(bad_reg(rd) || rn == 13);
      break;
    case ImmediateForm::arithmetic:
      if (rd == 15) {
        text = thumb_concat(op.alternative, " ", reg(rn), two_operand);
        in.mark_unpredictable_if(rn == 15);
        return;
      }
      // SP as the base may write any register but PC.
      in.mark_unpredictable_if(rn != 13 && (bad_reg(rd) || rn == 15));
      break;
    case ImmediateForm::plain:
      in.mark_unpredictable_if(any_bad_reg({rd, rn}));
      break;
    case ImmediateForm::undefined:
      return;
  }
  text = thumb_concat(op.mnemonic, s, " ", register_operands({rd, rn}), three_operand);
}

namespace {

void add_subtract_wide(ThumbInstruction& in, bool subtract) {
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  const DisasmText imm12 =
      hex12_text((in.hw1_field(10, 10) << 11) | (in.hw2_field(14, 12) << 8) | in.hw2_field(7, 0));
  if (rn == 15) {
    // The subtracting form points below the PC and says so.
    in.decoded_text = subtract ? thumb_concat("ADR ", reg(rd), ",[PC-#", imm12, "]")
                               : thumb_concat("ADRW ", reg(rd), ",[PC+#", imm12, "]");
    in.mark_unpredictable_if(bad_reg(rd));
    return;
  }
  in.decoded_text = thumb_concat(subtract ? "SUBW " : "ADDW ", register_operands({rd, rn}), ",#", imm12);
  in.mark_unpredictable_if(rn == 13 ? rd == 15 : bad_reg(rd));
}

void move_wide(ThumbInstruction& in, bool top) {
  const std::uint32_t imm16 = (in.hw1_field(3, 0) << 12) | (in.hw1_field(10, 10) << 11) |
                              (in.hw2_field(14, 12) << 8) | in.hw2_field(7, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  in.decoded_text = thumb_concat(top ? "MOVT " : "MOVW ", reg(rd), ",#", hex16_text(imm16));
  in.mark_unpredictable_if(bad_reg(rd));
}

// SSAT and USAT, and their 16-bit forms when an arithmetic shift of 0 is
// asked for. SSAT shows the bound as the field plus one.
void saturate(ThumbInstruction& in, bool is_signed) {
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  const std::uint32_t shift = (in.hw2_field(14, 12) << 2) | in.hw2_field(7, 6);
  const bool arithmetic = in.hw1_bit(5);
  const std::uint32_t bias = is_signed ? 1u : 0u;
  in.mark_unpredictable_if(any_bad_reg({rd, rn}));
  if (arithmetic && shift == 0) {
    in.decoded_text = thumb_concat(is_signed ? "SSAT16 " : "USAT16 ", reg(rd), ",#",
                                   hex8_text(in.hw2_field(3, 0) + bias), ",", reg(rn));
    return;
  }
  in.decoded_text =
      thumb_concat(is_signed ? "SSAT " : "USAT ", reg(rd), ",#", hex8_text(in.hw2_field(4, 0) + bias), ",",
                   reg(rn), arithmetic ? ",ASR #" : ",LSL #", hex8_text(shift));
}

// SBFX, UBFX, BFI and BFC; a width that works out negative shows its low byte.
void bit_field(ThumbInstruction& in, std::uint32_t op) {
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  const std::uint32_t lsb = (in.hw2_field(14, 12) << 2) | in.hw2_field(7, 6);
  const std::uint32_t f = in.hw2_field(4, 0);
  const DisasmText position = thumb_concat(",#", hex8_text(lsb));
  if (op == 11) {
    const DisasmText width = thumb_concat(",#", hex8_text(f + 1u - lsb));
    if (rn == 15) {
      in.decoded_text = thumb_concat("BFC ", reg(rd), position, width);
      in.mark_unpredictable_if(bad_reg(rd));
    } else {
      in.decoded_text = thumb_concat("BFI ", register_operands({rd, rn}), position, width);
      in.mark_unpredictable_if(bad_reg(rd) || rn == 13);
    }
    return;
  }
  in.decoded_text = thumb_concat(op == 10 ? "SBFX " : "UBFX ", register_operands({rd, rn}), position, ",#",
                                 hex8_text(f + 1u));
  in.mark_unpredictable_if(any_bad_reg({rd, rn}));
}

}  // namespace

void decode_plain_immediate(ThumbInstruction& in) {
  const std::uint32_t op = in.hw1_field(8, 5);
  switch (op) {
    case 0:
      return add_subtract_wide(in, false);
    case 2:
      return move_wide(in, false);
    case 5:
      return add_subtract_wide(in, true);
    case 6:
      return move_wide(in, true);
    case 8:
    case 9:
      return saturate(in, true);
    case 12:
    case 13:
      return saturate(in, false);
    case 10:
    case 11:
    case 14:
      return bit_field(in, op);
    default:
      return;
  }
}

}  // namespace kv::disasm::thumb
