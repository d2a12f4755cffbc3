/*
 * Sorts an A32 word into its instruction group and stores the resulting text in the shared state.
 * decode_arm_instruction is the entry: it publishes the word, lets decode_a32 pick a group
 * decoder, and turns the returned status into arm_text. decode_dp_misc is a second level for the
 * crowded space that data processing shares with multiplies, hints and extra loads and stores.
 */
#include "a32_decoder.h"
#include "a32_instruction.h"

namespace kv::disasm {

namespace {

DecodeStatus decode_a32(const A32Instruction& in, DisasmText& text) {
  // Must come first: with condition 15 the bits below follow a different layout.
  if ((in.word >> 28) == 0xFu) return decode_unconditional(in, text);
  switch (in.field(27, 25)) {
    case 0b000:
    case 0b001:
      return decode_dp_misc(in, text);
    case 0b010:
      return decode_load_store_word(in, text);
    case 0b011:
      return in.bit(4) ? decode_media(in, text) : decode_load_store_word(in, text);
    case 0b100:
    case 0b101:
      return decode_branch_block(in, text);
    default:
      return decode_coprocessor(in, text);
  }
}

DecodeStatus move_wide_text(const A32Instruction& in, std::string_view mnemonic, DisasmText& text) {
  text = mnemonic;
  text += reg(in.field(15, 12));
  text += ",#$";
  // The immediate is split: 0xE3010234 has 1 in bits 19 to 16 and 0x234 at the bottom, giving
  // "#$1234".
  text += hex_word((in.field(19, 16) << 12) | in.field(11, 0));
  return DecodeStatus::decoded;
}

}  // namespace

void decode_arm_instruction(std::uint32_t word) {
  DisasmState& state = disasm_state();
  // Set before decoding because target_symbol_text reads bit 23 from here for TargetKind::ADD.
  state.instruction_word = word;
  // A local text keeps a half-built line out of arm_text when a decoder gives up.
  DisasmText text;
  switch (decode_a32(A32Instruction{word}, text)) {
    case DecodeStatus::decoded:
      state.arm_text = text;
      return;
    case DecodeStatus::unpredictable:
      state.arm_text = "UNPREDICTABLE";
      return;
    case DecodeStatus::undefined:
      state.arm_text = "UNDEFINED";
      return;
  }
}

DecodeStatus decode_dp_misc(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(24, 20);
  const std::uint32_t op2 = in.field(7, 4);
  if (in.bit(25)) {
    // These op1 values are compares without the S bit, which would have no effect, so the encoding
    // reuses them. They must be taken out before data processing.
    if (op1 == 0b10000) return move_wide_text(in, "MOVW ", text);
    if (op1 == 0b10100) return move_wide_text(in, "MOVT ", text);
    if ((op1 & 0b11011) == 0b10010) return decode_hints(in, text);
    return decode_data_processing(in, OperandForm::immediate, text);
  }
  const bool misc_space = (op1 & 0b11001) == 0b10000;
  if (!misc_space && (op2 & 0b0001) == 0)
    return decode_data_processing(in, OperandForm::register_shift, text);
  if (!misc_space && (op2 & 0b1001) == 0b0001)
    return decode_data_processing(in, OperandForm::shifted_by_register, text);
  if (misc_space && (op2 & 0b1000) == 0) return decode_misc(in, text);
  if (misc_space && (op2 & 0b1001) == 0b1000) return decode_halfword_multiply(in, text);
  if (op2 == 0b1001) return (op1 & 0b10000) ? decode_sync(in, text) : decode_multiply(in, text);
  // Bit 24 clear with bit 21 set. This has to precede the general test below, which accepts 1011
  // too.
  const bool unprivileged_space = (op1 & 0b10010) == 0b00010;
  if (unprivileged_space && op2 == 0b1011) return decode_extra_load_store_unpriv(in, text);
  if (op2 == 0b1011 || (op2 & 0b1101) == 0b1101) return decode_extra_load_store(in, text);
  return DecodeStatus::undefined;
}

}  // namespace kv::disasm
