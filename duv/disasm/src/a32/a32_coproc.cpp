/*
 * Decodes the A32 words with 11 in bits 27 and 26: supervisor calls, coprocessor instructions and
 * the floating-point ones that share their encoding. decode_coprocessor sorts them by bits 25 to
 * 20, the coprocessor number and bit 4, then hands over to a text builder or a VFP decoder. The
 * builders take a second_form flag that adds "2" to the mnemonic; decode_coprocessor passes false
 * for it.
 */
#include "a32_instruction.h"

namespace kv::disasm {

namespace {

// Matches coprocessors 10 and 11, since the mask ignores the lowest bit of the number.
bool is_floating_point_coprocessor(const A32Instruction& in) {
  return (in.field(11, 8) & 0b1110u) == 0b1010u;
}

DisasmText mnemonic_head(std::string_view mnemonic, bool second_form) {
  DisasmText text(mnemonic);
  if (second_form) text += '2';
  return text;
}

std::string_view coprocessor(const A32Instruction& in) { return coprocessor_names[in.field(11, 8)]; }
std::string_view coprocessor_register(std::uint32_t number) {
  return coprocessor_register_names[number & 0xFu];
}

}  // namespace

// "[Rn,#$+off]", "[Rn,#$+off]!", "[Rn],#$+off", or "[Rn],#$opt" for the
// unindexed form, whose imm8 is an option for the coprocessor.
DisasmText coprocessor_address_text(const A32Instruction& in) {
  const std::uint32_t imm8 = in.field(7, 0);
  DisasmText text("[");
  text += reg(in.field(19, 16));
  // Bit 24 set means that the offset applies before the access, and only then can a writeback mark
  // follow the bracket. The field counts words, so 3 becomes an offset of 12.
  if (in.bit(24)) {
    text += ',';
    text += signed_offset_text(in, imm8 * 4u);
    text += ']';
    text += in.writeback_mark();
    return text;
  }
  text += "],";
  // With bit 24 clear, bit 21 tells post-indexed from unindexed. A field of 0x10 is an offset of
  // 0x40 in the first case, but stays "#$0010" as an option in the second.
  if (in.bit(21)) return text + signed_offset_text(in, imm8 * 4u).view();
  return text + "#$" + hex_word(imm8).view();
}

DecodeStatus coprocessor_load_store_text(const A32Instruction& in, bool second_form, DisasmText& text) {
  text = mnemonic_head(in.bit(20) ? "LDC" : "STC", second_form);
  // The L comes after the "2", as in "LDC2L".
  if (in.bit(22)) text += 'L';
  text += ' ';
  text += coprocessor(in);
  text += ',';
  text += coprocessor_register(in.field(15, 12));
  text += ',';
  text += coprocessor_address_text(in);
  return DecodeStatus::decoded;
}

DecodeStatus coprocessor_register_pair_text(const A32Instruction& in, bool second_form, DisasmText& text) {
  text = mnemonic_head(in.bit(20) ? "MRRC" : "MCRR", second_form);
  text += ' ';
  text += coprocessor(in);
  text += ",#$";
  text += hex_word(in.field(7, 4));
  text += ',';
  // The register in bits 15 to 12 is named first, although its field lies below the other one.
  text += register_operands({in.field(15, 12), in.field(19, 16)});
  text += ',';
  text += coprocessor_register(in.field(3, 0));
  return DecodeStatus::decoded;
}

DecodeStatus coprocessor_data_text(const A32Instruction& in, bool second_form, DisasmText& text) {
  text = mnemonic_head("CDP", second_form);
  text += ' ';
  text += coprocessor(in);
  text += ",#$";
  // The first opcode has four bits here because CDP has no direction bit. In
  // coprocessor_transfer_text bit 20 selects MRC or MCR, which leaves three.
  text += hex_word(in.field(23, 20));
  text += ',';
  text += coprocessor_register(in.field(15, 12));
  text += ',';
  text += coprocessor_register(in.field(19, 16));
  text += ',';
  text += coprocessor_register(in.field(3, 0));
  text += ",#$";
  text += hex_word(in.field(7, 5));
  return DecodeStatus::decoded;
}

DecodeStatus coprocessor_transfer_text(const A32Instruction& in, bool second_form, DisasmText& text) {
  text = mnemonic_head(in.bit(20) ? "MRC" : "MCR", second_form);
  text += ' ';
  text += coprocessor(in);
  text += ",#$";
  text += hex_word(in.field(23, 21));
  text += ',';
  text += reg(in.field(15, 12));
  text += ',';
  text += coprocessor_register(in.field(19, 16));
  text += ',';
  text += coprocessor_register(in.field(3, 0));
  text += ",#$";
  text += hex_word(in.field(7, 5));
  return DecodeStatus::decoded;
}

DecodeStatus decode_coprocessor(const A32Instruction& in, DisasmText& text) {
  const std::uint32_t op1 = in.field(25, 20);
  if ((op1 & 0b111110) == 0) return DecodeStatus::undefined;
  // This test must come before the coprocessor number is looked at: in an SVC those bits belong to
  // the 24-bit immediate. 0xEF000A00 would otherwise pass for floating point.
  if ((op1 & 0b110000) == 0b110000)
    return decoded_as(text, DisasmText("SVC ") + a32_immediate_text(in.field(23, 0)).view());
  const bool floating_point = is_floating_point_coprocessor(in);
  if ((op1 & 0b100000) == 0) {
    // The mask leaves out bits 22 and 20. These words would fit the load/store pattern with P, U
    // and W all clear, so they are taken out before it; bit 20 then gives MRRC or MCRR.
    if ((op1 & 0b111010) == 0) {
      // 00010x: two-register transfers; 00000x stays undefined.
      if ((op1 & 0b111110) != 0b000100) return DecodeStatus::undefined;
      return floating_point ? decode_vfp_64bit_transfer(in, text)
                            : coprocessor_register_pair_text(in, false, text);
    }
    return floating_point ? decode_vfp_load_store(in, text) : coprocessor_load_store_text(in, false, text);
  }
  if (floating_point) {
    // Floating-point data processing is not shown.
    if (in.bit(4)) return decode_vfp_short_transfer(in, text);
    return DecodeStatus::undefined;
  }
  // Bit 4 separates a coprocessor's internal operation from a transfer to or from a core register.
  if (!in.bit(4)) return coprocessor_data_text(in, false, text);
  return coprocessor_transfer_text(in, false, text);
}

}  // namespace kv::disasm
