/*
 * Reads one Thumb instruction and sends it to the decoder of its group. The halfwords go into the
 * shared state before decoding, because helpers read them there. 32-bit encodings are sorted by
 * successive bits of the first halfword, with one look at the second. The group decoder fills in
 * the text and the unpredictable mark, which reach the state last.
 */
#include "thumb_decoder.h"

#include "thumb_instruction.h"

namespace kv::disasm {

namespace thumb {
namespace {

// First halfwords whose top five bits are 11101, 11110 or 11111.
bool starts_32bit_instruction(std::uint16_t hw1) { return (hw1 >> 11) >= 0b11101u; }

// op2 is hw1[10:4]: F85D gives 0b0000101, a word load. The load masks ignore hw1[8:7], which
// decode_load_word reads itself. With no match the text stays "UNDEFINED".
void decode_top_f8_group(ThumbInstruction& in) {
  const std::uint32_t op2 = in.hw1_field(10, 4);
  if ((op2 & 0b1110001) == 0b0000000) return decode_store_single(in);
  if ((op2 & 0b1100111) == 0b0000001) return decode_load_byte(in);
  if ((op2 & 0b1100111) == 0b0000011) return decode_load_halfword(in);
  if ((op2 & 0b1100111) == 0b0000101) return decode_load_word(in);
  if ((op2 & 0b1110000) == 0b0100000) return decode_register_data_processing(in);
  if ((op2 & 0b1111000) == 0b0110000) return decode_multiply(in);
  if ((op2 & 0b1111000) == 0b0111000) return decode_long_multiply_divide(in);
}

void decode_thumb32(ThumbInstruction& in) {
  std::uint32_t group = (in.hw1 >> 8) & 0xF8u;
  // Coprocessor instructions sit in both halves of the space.
  if (group == 0xF8 && in.hw1_bit(10)) group = 0xE8;

  if (group == 0xE8) {
    if (in.hw1_bit(10)) return decode_coprocessor(in);
    if (in.hw1_bit(9)) return decode_shifted_register(in);
    if (in.hw1_bit(6)) return decode_dual_exclusive_table_branch(in);
    return decode_load_store_multiple(in);
  }
  if (group == 0xF0) {
    if (in.hw2_bit(15)) return decode_branch_misc_control(in);
    if (in.hw1_bit(9)) return decode_plain_immediate(in);
    return decode_modified_immediate(in);
  }
  decode_top_f8_group(in);
}

}  // namespace
}  // namespace thumb

void disassemble_thumb() {
  DisasmState& state = disasm_state();
  // Cleared for each instruction, so a register list decoded earlier cannot make this one look as
  // if its base were in the list.
  state.base_in_list = false;

  thumb::ThumbInstruction in;
  in.hw1 = fetch_halfword();
  state.first_halfword = in.hw1;
  const bool wide = thumb::starts_32bit_instruction(in.hw1);
  if (wide) in.hw2 = fetch_halfword();
  // Zero for a 16-bit instruction, as hw2 keeps its initial value.
  state.instruction_word = in.hw2;
  if (wide)
    thumb::decode_thumb32(in);
  else
    thumb::decode_thumb16(in);

  state.thumb_text = in.decoded_text;
  if (in.unpredictable_flag) state.thumb_text += " / UNPRED";
}

}  // namespace kv::disasm
