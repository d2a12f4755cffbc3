#include "a32_groups.h"

namespace kv::disasm {

namespace {

bool is_floating_point_coprocessor() { return (field(11, 8) & 0b1110u) == 0b1010u; }

DisasmText mnemonic_head(std::string_view mnemonic, bool second_form) {
  DisasmText text(mnemonic);
  if (second_form) text += '2';
  return text;
}

std::string_view coprocessor() { return coprocessor_names[field(11, 8)]; }
std::string_view coprocessor_register(std::uint32_t number) {
  return coprocessor_register_names[number & 0xFu];
}

}  // namespace

// "[Rn,#$+off]", "[Rn,#$+off]!", "[Rn],#$+off", or "[Rn],#$opt" for the
// unindexed form, whose imm8 is an option for the coprocessor.
DisasmText coprocessor_address_text() {
  const std::uint32_t imm8 = field(7, 0);
  DisasmText text("[");
  text += reg(field(19, 16));
  if (bit(24)) {
    text += ',';
    text += signed_offset_text(imm8 * 4u);
    text += ']';
    text += writeback_mark();
    return text;
  }
  text += "],";
  if (bit(21)) return text + signed_offset_text(imm8 * 4u).view();
  return text + "#$" + hex_word(imm8).view();
}

void coprocessor_load_store_text(bool second_form) {
  DisasmText& text = a32_text();
  text = mnemonic_head(bit(20) ? "LDC" : "STC", second_form);
  if (bit(22)) text += 'L';
  text += ' ';
  text += coprocessor();
  text += ',';
  text += coprocessor_register(field(15, 12));
  text += ',';
  text += coprocessor_address_text();
}

void coprocessor_register_pair_text(bool second_form) {
  DisasmText& text = a32_text();
  text = mnemonic_head(bit(20) ? "MRRC" : "MCRR", second_form);
  text += ' ';
  text += coprocessor();
  text += ",#$";
  text += hex_word(field(7, 4));
  text += ',';
  text += register_operands({field(15, 12), field(19, 16)});
  text += ',';
  text += coprocessor_register(field(3, 0));
}

void coprocessor_data_text(bool second_form) {
  DisasmText& text = a32_text();
  text = mnemonic_head("CDP", second_form);
  text += ' ';
  text += coprocessor();
  text += ",#$";
  text += hex_word(field(23, 20));
  text += ',';
  text += coprocessor_register(field(15, 12));
  text += ',';
  text += coprocessor_register(field(19, 16));
  text += ',';
  text += coprocessor_register(field(3, 0));
  text += ",#$";
  text += hex_word(field(7, 5));
}

void coprocessor_transfer_text(bool second_form) {
  DisasmText& text = a32_text();
  text = mnemonic_head(bit(20) ? "MRC" : "MCR", second_form);
  text += ' ';
  text += coprocessor();
  text += ",#$";
  text += hex_word(field(23, 21));
  text += ',';
  text += reg(field(15, 12));
  text += ',';
  text += coprocessor_register(field(19, 16));
  text += ',';
  text += coprocessor_register(field(3, 0));
  text += ",#$";
  text += hex_word(field(7, 5));
}

void decode_coprocessor() {
  const std::uint32_t op1 = field(25, 20);
  if ((op1 & 0b111110) == 0) return;
  if ((op1 & 0b110000) == 0b110000) {
    a32_text() = DisasmText("SVC ") + a32_immediate_text(field(23, 0)).view();
    return;
  }
  const bool floating_point = is_floating_point_coprocessor();
  if ((op1 & 0b100000) == 0) {
    if ((op1 & 0b111010) == 0) {
      // 00010x: two-register transfers; 00000x stays undefined.
      if ((op1 & 0b111110) != 0b000100) return;
      return floating_point ? decode_vfp_64bit_transfer() : coprocessor_register_pair_text(false);
    }
    return floating_point ? decode_vfp_load_store() : coprocessor_load_store_text(false);
  }
  if (floating_point) {
    // Floating-point data processing is not shown.
    if (bit(4)) decode_vfp_short_transfer();
    return;
  }
  if (!bit(4)) return coprocessor_data_text(false);
  coprocessor_transfer_text(false);
}

}  // namespace kv::disasm
