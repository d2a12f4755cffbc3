// The 16-bit Thumb instructions outside the miscellaneous group. None of
// them shows an "S" suffix: outside an IT block they all set the flags.
#include <array>

#include "thumb_instruction.h"
#include "thumb_tables.h"

namespace kv::disasm::thumb {

namespace {

// Works up through the ranges of the top byte, each test relying on the ones before it. The fields
// are cut out in advance and overlap, so only those belonging to the chosen form are meaningful.
// For example, 0x0088 has imm5 = 2, rn = 1 and rd = 0 and gives "LSL R0,R1,#$02".
void shift_add_subtract_move_compare(ThumbInstruction& in) {
  const std::uint32_t top = in.hw1 >> 8;
  const std::uint32_t rd = in.hw1_field(2, 0);
  const std::uint32_t rn = in.hw1_field(5, 3);
  const std::uint32_t rm = in.hw1_field(8, 6);
  const std::uint32_t imm5 = in.hw1_field(10, 6);
  const std::uint32_t rdn = in.hw1_field(10, 8);
  const std::uint32_t imm8 = in.hw1_field(7, 0);
  DisasmText& text = in.decoded_text;

  if (top < 0x08) {
    // A left shift by zero changes nothing but the flags and is written as a move.
    text = imm5 == 0 ? thumb_concat("MOV ", register_operands({rd, rn}))
                     : thumb_concat("LSL ", register_operands({rd, rn}), ",", imm8_text(imm5));
  } else if (top < 0x18) {
    // An amount field of 0 stands for a shift by 32.
    text = thumb_concat(top < 0x10 ? "LSR " : "ASR ", register_operands({rd, rn}), ",#",
                        shift_amount_text(imm5));
  } else if (top < 0x1C) {
    text = thumb_concat((top & 2u) ? "SUB " : "ADD ", register_operands({rd, rn, rm}));
  } else if (top < 0x20) {
    // The same three bits that name rm in the register form are the immediate here.
    text = thumb_concat((top & 2u) ? "SUB " : "ADD ", register_operands({rd, rn}), ",", imm4_text(rm));
  } else {
    static constexpr std::array<std::string_view, 4> mnemonics = {"MOV ", "CMP ", "ADD ", "SUB "};
    // Bits 12..11 choose the operation. 0x2A05 has top byte 0x2A, giving index 1 and register 2,
    // so the text is "CMP R2,#$05".
    text = thumb_concat(mnemonics[(top >> 3) & 3u], reg(rdn), ",", imm8_text(imm8));
  }
}

void data_processing_registers(ThumbInstruction& in) {
  static constexpr std::array<std::string_view, 16> mnemonics = {
      "AND ", "EOR ", "LSL ", "LSR ", "ASR ", "ADC ", "SBC ", "ROR ",
      "TST ", "RSB ", "CMP ", "CMN ", "ORR ", "MUL ", "BIC ", "MVN "};
  // Bits 9..6 index the table directly, so its order is fixed by the encoding: 0x4348 gives 13,
  // "MUL R0,R1".
  in.decoded_text = thumb_concat(mnemonics[in.hw1_field(9, 6)],
                                 register_operands({in.hw1_field(2, 0), in.hw1_field(5, 3)}));
}

void special_data_branch_exchange(ThumbInstruction& in) {
  // The low two bits of op are also the top bits of rdn and rm. Each operation therefore covers
  // four values of op, and op == 4 is the compare in which both registers are below R8.
  const std::uint32_t op = in.hw1_field(9, 6);
  const std::uint32_t rdn = (in.hw1_field(7, 7) << 3) | in.hw1_field(2, 0);
  const std::uint32_t rm = in.hw1_field(6, 3);
  DisasmText& text = in.decoded_text;

  if (op < 4) {
    text = thumb_concat("ADD ", register_operands({rdn, rm}));
    in.mark_unpredictable_if(rdn == 15 && rm == 15);
    in.mark_unpredictable_if(rdn == 15 && inside_it_block_not_last());
  } else if (op == 4) {
    // A compare of two low registers in the high-register form.
    text = "UNPREDICTABLE";
    in.mark_unpredictable_if(true);
  } else if (op < 8) {
    text = thumb_concat("CMP ", register_operands({rdn, rm}));
    in.mark_unpredictable_if((rdn < 8 && rm < 8) || rdn == 15 || rm == 15);
  } else if (op < 12) {
    text = thumb_concat("MOV ", register_operands({rdn, rm}));
    in.mark_unpredictable_if(rdn == 15 && inside_it_block_not_last());
  } else if (in.hw1_field(2, 0) == 0) {
    const bool with_link = op >= 14;
    text = thumb_concat(with_link ? "BLX " : "BX ", reg(rm));
    in.mark_unpredictable_if(with_link && rm == 15);
    in.mark_unpredictable_if(inside_it_block_not_last());
  }
}

// The offset is shown as the word count with its scale, not as a resolved address: 0x4A03 gives
// "LDR R2,[PC,#+$03*4]".
void pc_relative_load(ThumbInstruction& in) {
  in.decoded_text =
      thumb_concat("LDR ", reg(in.hw1_field(10, 8)), ",[PC,#+", hex8_text(in.hw1_field(7, 0)), "*4]");
}

void load_store_register_offset(ThumbInstruction& in) {
  static constexpr std::array<std::string_view, 8> mnemonics = {"STR ", "STRH ", "STRB ", "LDRSB ",
                                                                "LDR ", "LDRH ", "LDRB ", "LDRSH "};
  in.decoded_text = thumb_concat(mnemonics[in.hw1_field(11, 9)], reg(in.hw1_field(2, 0)), ",[",
                                 register_operands({in.hw1_field(5, 3), in.hw1_field(8, 6)}), "]");
}

// The offset is the field value, followed by its scale for word and halfword forms.
void load_store_immediate_offset(ThumbInstruction& in) {
  struct Form {
    std::string_view mnemonic;
    std::string_view scale;
  };
  static constexpr std::array<Form, 8> forms = {{{"STR ", "*4"},
                                                 {"LDR ", "*4"},
                                                 {"STRB ", ""},
                                                 {"LDRB ", ""},
                                                 {"STRH ", "*2"},
                                                 {"LDRH ", "*2"},
                                                 {"STR ", "*4"},
                                                 {"LDR ", "*4"}}};
  const std::uint32_t top = in.hw1 >> 8;
  // Bit 11 separates load from store and the bits above it give the size, so each step of 8 in the
  // top byte is one entry. 0x68 gives index 1 and 0x90 gives index 6, the SP-relative store.
  const Form& form = forms[((top - 0x60u) >> 3) & 7u];
  const bool sp_relative = top >= 0x90;
  // The SP form has no base field, which leaves room for an 8-bit offset and moves rt up to bits
  // 10..8.
  const std::uint32_t rt = sp_relative ? in.hw1_field(10, 8) : in.hw1_field(2, 0);
  const std::string_view base = sp_relative ? reg(13) : reg(in.hw1_field(5, 3));
  const std::uint32_t offset = sp_relative ? in.hw1_field(7, 0) : in.hw1_field(10, 6);
  in.decoded_text =
      thumb_concat(form.mnemonic, reg(rt), ",[", base, ",#", hex8_text(offset), form.scale, "]");
}

// ADR shows its word offset with the scale, like the PC-relative load.
void address_generation(ThumbInstruction& in) {
  const std::uint32_t rd = in.hw1_field(10, 8);
  const DisasmText offset = hex8_text(in.hw1_field(7, 0));
  // Bit 11 chooses the base: SP when set, PC when clear.
  in.decoded_text = in.hw1_bit(11) ? thumb_concat("ADD ", reg(rd), ",SP,#", offset, "*4")
                                   : thumb_concat("ADR ", reg(rd), ",[PC+#", offset, "*4]");
}

void load_store_multiple(ThumbInstruction& in) {
  // Bits 10..8 are the base register, not part of the list.
  const DisasmText list = thumb_register_list_text(static_cast<std::uint16_t>(in.hw1 & 0xFFu));
  in.decoded_text = thumb_concat(in.hw1_bit(11) ? "LDM " : "STM ", reg(in.hw1_field(10, 8)), ",", list);
  // register_count was set by thumb_register_list_text just above, so this check must follow that
  // call. An empty list is unpredictable.
  in.mark_unpredictable_if(disasm_state().register_count == 0);
}

void conditional_branch_supervisor_call(ThumbInstruction& in) {
  const std::uint32_t cond = in.hw1_field(11, 8);
  const std::uint32_t imm8 = in.hw1_field(7, 0);
  if (cond == 15) {
    in.decoded_text = thumb_concat("SVC ", hex8_text(imm8));
    return;
  }
  // Condition 14 is not a branch, and decoded_text is left unchanged.
  if (cond == 14) return;
  // The field counts halfwords and the unsigned sum wraps, so backward branches work: 0xFE extends
  // to -2 and gives thumb_pc() - 4.
  const std::uint32_t target = thumb_pc() + 2u * sign_extend(imm8, 8, 32);
  in.decoded_text = thumb_concat("B", thumb_condition_names[cond], " ", symbol_name_text(target));
  in.mark_unpredictable_if(in_it_block());
}

void unconditional_branch(ThumbInstruction& in) {
  // Eleven bits of halfwords reach from 2048 bytes below thumb_pc() to 2046 above it.
  const std::uint32_t target = thumb_pc() + 2u * sign_extend(in.hw1_field(10, 0), 11, 32);
  in.decoded_text = thumb_concat("B ", symbol_name_text(target));
  in.mark_unpredictable_if(inside_it_block_not_last());
}

}  // namespace

// Dispatches on the top byte with ascending upper bounds, so the tests must stay in this order.
// Every value from 0xE0 up falls through to the branch; the caller must therefore keep first
// halfwords of 32-bit instructions, from 0xE8 up, away from here.
void decode_thumb16(ThumbInstruction& in) {
  const std::uint32_t top = in.hw1 >> 8;
  if (top < 0x40) return shift_add_subtract_move_compare(in);
  if (top < 0x44) return data_processing_registers(in);
  if (top < 0x48) return special_data_branch_exchange(in);
  if (top < 0x50) return pc_relative_load(in);
  if (top < 0x60) return load_store_register_offset(in);
  if (top < 0xA0) return load_store_immediate_offset(in);
  if (top < 0xB0) return address_generation(in);
  if (top < 0xC0) return decode_thumb16_miscellaneous(in);
  if (top < 0xD0) return load_store_multiple(in);
  if (top < 0xE0) return conditional_branch_supervisor_call(in);
  unconditional_branch(in);
}

}  // namespace kv::disasm::thumb
