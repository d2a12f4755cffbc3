// 32-bit load and store dual, the exclusive loads and stores, and the table
// branches that share their encoding group.
#include "thumb_address_text.h"

namespace kv::disasm::thumb {

namespace {

// "[Rn]" or "[Rn,#$hh]" with a word-scaled offset shown in bytes.
DisasmText exclusive_address(std::uint32_t rn, std::uint32_t imm8) {
  if (imm8 == 0) return thumb_concat("[", reg(rn), "]");
  // The field counts words and the text shows bytes, so 3 becomes 12 and the largest offset is
  // 1020.
  return thumb_concat("[", reg(rn), ",#", thumb_offset_number_text(imm8 * 4u), "]");
}

void store_exclusive_word(ThumbInstruction& in, std::uint32_t rn, std::uint32_t rt) {
  const std::uint32_t rd = in.hw2_field(11, 8);
  in.decoded_text =
      thumb_concat("STREX ", register_operands({rd, rt}), ",", exclusive_address(rn, in.hw2_field(7, 0)));
  // Rd receives the success status, so it must differ from both the base and the stored register.
  in.mark_unpredictable_if(rn == 15 || any_bad_reg({rd, rt}) || rd == rn || rd == rt);
}

void load_exclusive_word(ThumbInstruction& in, std::uint32_t rn, std::uint32_t rt) {
  // A load has no status result, and its unused Rd field must be all ones; any other value gets no
  // text.
  if (in.hw2_field(11, 8) != 0xF) return;
  in.decoded_text = thumb_concat("LDREX ", reg(rt), ",", exclusive_address(rn, in.hw2_field(7, 0)));
  in.mark_unpredictable_if(rn == 15 || bad_reg(rt));
}

void store_exclusive_narrow(ThumbInstruction& in, std::uint32_t rn, std::uint32_t rt, bool halfword) {
  // The status register sits in the low four bits here, not in bits 11 to 8 as for the word form,
  // and there is no offset field.
  const std::uint32_t rd = in.hw2_field(3, 0);
  in.decoded_text =
      thumb_concat(halfword ? "STREXH " : "STREXB ", register_operands({rd, rt}), ",[", reg(rn), "]");
  in.mark_unpredictable_if(any_bad_reg({rd, rt}) || rn == 15 || rd == rn || rd == rt);
}

void load_exclusive_narrow(ThumbInstruction& in, std::uint32_t rn, std::uint32_t rt, bool halfword) {
  in.decoded_text = thumb_concat(halfword ? "LDREXH " : "LDREXB ", reg(rt), ",[", reg(rn), "]");
  in.mark_unpredictable_if(rn == 15 || bad_reg(rt));
}

void table_branch(ThumbInstruction& in, std::uint32_t rn, bool halfword) {
  const std::uint32_t rm = in.hw2_field(3, 0);
  // Halfword entries need the index doubled, which the text shows as the shift.
  in.decoded_text = halfword ? thumb_concat("TBH [", register_operands({rn, rm}), ",LSL #1]")
                             : thumb_concat("TBB [", register_operands({rn, rm}), "]");
  // PC is accepted as the base, which is how a table placed right behind the instruction is
  // addressed; only 13 is marked.
  in.mark_unpredictable_if(rn == 13 || bad_reg(rm));
  in.mark_unpredictable_if(inside_it_block_not_last());
}

void load_store_dual(ThumbInstruction& in, std::uint32_t rn, std::uint32_t rt, bool load) {
  const std::uint32_t rt2 = in.hw2_field(11, 8);
  const std::uint32_t imm8 = in.hw2_field(7, 0);
  const bool writeback = in.hw1_bit(5);
  const std::uint32_t puw = (in.hw1_field(8, 7) << 1) | in.hw1_field(5, 5);
  const DisasmText registers = register_operands({rt, rt2});

  if (load && rn == 15) {
    // The literal form shows the raw field with "*4", while the form below shows the product: a
    // field of 2 reads as 2*4 here and as 8 there.
    in.decoded_text =
        thumb_concat("LDRD ", registers, ",[PC,#", in.hw1_bit(7) ? "+" : "-", hex8_text(imm8), "*4]");
    in.mark_unpredictable_if(any_bad_reg({rt, rt2}) || rt == rt2 || writeback);
    return;
  }
  in.decoded_text = thumb_concat(load ? "LDRD " : "STRD ", registers, ",[", reg(rn),
                                 thumb_wide_indexed_offset_text(imm8 * 4u, puw));
  // A load cannot put two words into one register, so equal destinations are marked. A store may
  // send the same register twice, but a written-back base must not be one of the stored registers.
  if (load)
    in.mark_unpredictable_if(any_bad_reg({rt, rt2}) || rt == rt2);
  else
    in.mark_unpredictable_if(rn == 15 || any_bad_reg({rt, rt2}) || (writeback && (rn == rt || rn == rt2)));
}

}  // namespace

void decode_dual_exclusive_table_branch(ThumbInstruction& in) {
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rt = in.hw2_field(15, 12);
  // Joins the selecting bits of both halfwords into one byte. For 0xE8D0 0xF001, bits 8 and 7 give
  // 01, bits 5 and 4 give 01 and the second halfword gives 0, so k is 0x50, a TBB.
  const std::uint32_t k = (in.hw1_field(8, 7) << 6) | (in.hw1_field(5, 4) << 4) | in.hw2_field(7, 4);

  // For the word forms the low four bits of k belong to the offset, so the whole range of 16
  // values is accepted.
  if (k < 0x10) return store_exclusive_word(in, rn, rt);
  if (k < 0x20) return load_exclusive_word(in, rn, rt);
  switch (k) {
    case 0x44:
      return store_exclusive_narrow(in, rn, rt, false);
    case 0x45:
      return store_exclusive_narrow(in, rn, rt, true);
    case 0x50:
      return table_branch(in, rn, false);
    case 0x51:
      return table_branch(in, rn, true);
    case 0x54:
      return load_exclusive_narrow(in, rn, rt, false);
    case 0x55:
      return load_exclusive_narrow(in, rn, rt, true);
    default:
      break;
  }
  // Dual transfers need pre-indexing or writeback. Every case of the switch has both bits clear,
  // so the two groups cannot overlap, and what remains with both clear gets no text.
  const bool dual = in.hw1_bit(8) || in.hw1_bit(5);
  if (dual) load_store_dual(in, rn, rt, in.hw1_bit(4));
}

}  // namespace kv::disasm::thumb
