// 32-bit data processing with a shifted register operand, including the
// move and immediate-shift forms and the halfword packs.
#include <array>

#include "thumb_instruction.h"

namespace kv::disasm::thumb {

namespace {

struct ShiftedFields {
  std::uint32_t rn;
  std::uint32_t rd;
  std::uint32_t rm;
  std::uint32_t type;
  std::uint32_t imm5;
  bool s;
};

ShiftedFields fields_of(const ThumbInstruction& in) {
  return {in.hw1_field(3, 0),
          in.hw2_field(11, 8),
          in.hw2_field(3, 0),
          in.hw2_field(5, 4),
          (in.hw2_field(14, 12) << 2) | in.hw2_field(7, 6),
          thumb2_s_bit()};
}

void move_and_shift(ThumbInstruction& in, const ShiftedFields& f) {
  const std::string_view s = s_suffix(f.s);
  const DisasmText registers = register_operands({f.rd, f.rm});
  const bool any_bad = any_bad_reg({f.rd, f.rm});
  if (f.imm5 == 0 && (f.type == 0 || f.type == 3)) {
    const bool move = f.type == 0;
    in.decoded_text = thumb_concat(move ? "MOV" : "RRX", s, " ", registers);
    // A plain register move may name SP and PC; only the flag-setting one may not.
    in.mark_unpredictable_if(any_bad && (f.s || !move));
    return;
  }
  // LSR and ASR by 0 stand for a shift by 32.
  const bool count_as_is = f.type == 0 || f.type == 3;
  const DisasmText amount = count_as_is ? imm8_text(f.imm5) : DisasmText("#") + shift_amount_text(f.imm5);
  in.decoded_text = thumb_concat(shift_name(f.type), s, " ", registers, ",", amount);
  in.mark_unpredictable_if(any_bad);
}

void pack_halfword(ThumbInstruction& in, const ShiftedFields& f) {
  if (f.s || (f.type & 1u)) return;
  const bool top_bottom = f.type & 2u;
  in.decoded_text = thumb_concat(top_bottom ? "PKHTB " : "PKHBT ", register_operands({f.rd, f.rn, f.rm}),
                                 shift_text(f.type, f.imm5));
  in.mark_unpredictable_if(any_bad_reg({f.rd, f.rn, f.rm}));
}

// The test and compare forms replace the flag-setting ones that write PC;
// without S that slot is undefined.
bool compare_form(ThumbInstruction& in, const ShiftedFields& f, std::string_view mnemonic,
                  bool unpredictable) {
  if (f.rd != 15) return false;
  if (!f.s) {
    in.mark_unpredictable_if(true);
    return true;
  }
  in.decoded_text = thumb_concat(mnemonic, " ", register_operands({f.rn, f.rm}), shift_text(f.type, f.imm5));
  in.mark_unpredictable_if(unpredictable);
  return true;
}

}  // namespace

void decode_shifted_register(ThumbInstruction& in) {
  const ShiftedFields f = fields_of(in);
  const std::uint32_t op = in.hw1_field(8, 5);
  bool unpredictable = any_bad_reg({f.rd, f.rn, f.rm});

  static constexpr std::array<std::string_view, 16> mnemonics = {
      "AND", "BIC", "ORR", "ORN", "EOR", "", "", "", "ADD", "", "ADC", "SBC", "", "SUB", "RSB", ""};

  switch (op) {
    case 0:
      if (compare_form(in, f, "TST", any_bad_reg({f.rn, f.rm}))) return;
      break;
    case 4:
      if (compare_form(in, f, "TEQ", any_bad_reg({f.rn, f.rm}))) return;
      break;
    case 2:
    case 3:
      if (f.rn == 15) {
        if (op == 2) return move_and_shift(in, f);
        in.decoded_text = thumb_concat("MVN", s_suffix(f.s), " ", register_operands({f.rd, f.rm}),
                                       shift_text(f.type, f.imm5));
        in.mark_unpredictable_if(any_bad_reg({f.rd, f.rm}));
        return;
      }
      unpredictable = bad_reg(f.rd) || f.rn == 13 || bad_reg(f.rm);
      break;
    case 6:
      return pack_halfword(in, f);
    case 8:
      if (compare_form(in, f, "CMN", f.rn == 15 || bad_reg(f.rm))) return;
      // SP plus a register may write any register the CMN slot leaves.
      unpredictable = f.rn != 13 && (f.rn == 15 || bad_reg(f.rd) || bad_reg(f.rm));
      break;
    case 13:
      if (compare_form(in, f, "CMP", f.rn == 15 || bad_reg(f.rm))) return;
      if (f.rn == 13)
        // SP minus a register may write SP only with a small left shift.
        unpredictable = (f.rd == 13 && (f.type != 0 || f.imm5 > 3)) || bad_reg(f.rm);
      else
        unpredictable = f.rn == 15 || bad_reg(f.rd) || bad_reg(f.rm);
      break;
    case 1:
    case 10:
    case 11:
    case 14:
      break;
    default:
      return;
  }
  in.decoded_text = thumb_concat(mnemonics[op], s_suffix(f.s), " ", register_operands({f.rd, f.rn, f.rm}),
                                 shift_text(f.type, f.imm5));
  in.mark_unpredictable_if(unpredictable);
}

}  // namespace kv::disasm::thumb
