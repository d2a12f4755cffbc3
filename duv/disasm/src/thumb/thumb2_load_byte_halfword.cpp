// 32-bit byte and halfword loads, signed and unsigned, and the preload
// hints that take the byte loads' slot for a PC destination.
#include "thumb_address_text.h"

namespace kv::disasm::thumb {

namespace {

void preload(ThumbInstruction& in) {
  const std::string_view mnemonic = in.hw1_bit(8) ? "PLI" : "PLD";
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t mode = in.hw2_field(11, 8);

  // The PC base has to be tested first, because bit 7 and the mode field do not select the form
  // for a literal address.
  if (rn == 15) {
    // The destination field, PC, is shown as the first operand.
    in.decoded_text = thumb_concat(mnemonic, " PC", literal_address_text(in));
  } else if (!in.hw1_bit(7) && mode == 0) {
    in.decoded_text = thumb_concat(mnemonic, " ", register_address_text(in, "#"));
  } else if (in.hw1_bit(7)) {
    in.decoded_text = thumb_concat(mnemonic, " ", offset12_address_text(in));
  } else if (mode == 0b1100) {
    // This mode always subtracts, so the minus sign is fixed; a zero offset is dropped instead of
    // showing as "#-" and zero. Other modes leave the text unchanged.
    const std::uint32_t imm8 = in.hw2_field(7, 0);
    in.decoded_text = imm8 == 0 ? thumb_concat(mnemonic, " [", reg(rn), "]")
                                : thumb_concat(mnemonic, " [", reg(rn), ",#-", hex8_text(imm8), "]");
  }
}

// Both callers turn away a destination of 15 before this point, so several forms below only need
// to check for 13.
void load_narrow(ThumbInstruction& in, bool halfword) {
  const bool is_signed = in.hw1_bit(8);
  const std::string_view mnemonic =
      halfword ? (is_signed ? "LDRSH" : "LDRH") : (is_signed ? "LDRSB" : "LDRB");
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rt = in.hw2_field(15, 12);
  const std::uint32_t mode = in.hw2_field(11, 8);
  const DisasmText first = thumb_concat(mnemonic, " ", reg(rt));

  if (rn == 15) {
    in.decoded_text = thumb_concat(first, literal_address_text(in));
    in.mark_unpredictable_if(rt == 13);
  } else if (in.hw1_bit(7)) {
    in.decoded_text = thumb_concat(first, ",", offset12_address_text(in));
    in.mark_unpredictable_if(rt == 13);
  } else if (mode == 0) {
    in.decoded_text = thumb_concat(first, ",", register_address_text(in, "#"));
    // The index register exists only in this form, so it is checked here and not in the others.
    in.mark_unpredictable_if(rt == 13 || bad_reg(in.hw2_field(3, 0)));
  } else if (mode == 0b1110) {
    // The unprivileged form puts "T" straight after the mnemonic, so it cannot reuse the prepared
    // first part. It is tested before the general 8-bit offset modes.
    const std::uint32_t imm8 = in.hw2_field(7, 0);
    in.decoded_text = imm8 == 0
                          ? thumb_concat(mnemonic, "T ", reg(rt), ",[", reg(rn), "]")
                          : thumb_concat(mnemonic, "T ", reg(rt), ",[", reg(rn), ",#", hex8_text(imm8), "]");
    in.mark_unpredictable_if(bad_reg(rt));
  } else if (loadable_offset8_mode(mode)) {
    in.decoded_text = thumb_concat(first, ",", offset8_address_text(in));
    // Bit 8 of the second halfword asks for writeback. With the base also as destination, the
    // loaded value and the updated address would compete for one register.
    in.mark_unpredictable_if(rt == 13 || (in.hw2_bit(8) && rn == rt));
  }
}

}  // namespace

void decode_load_byte(ThumbInstruction& in) {
  // A byte load into PC does not exist; both the signed and the unsigned encoding become preloads.
  if (in.hw2_field(15, 12) == 15) return preload(in);
  load_narrow(in, false);
}

void decode_load_halfword(ThumbInstruction& in) {
  // The halfword encodings with this destination get no text, unlike the byte ones.
  if (in.hw2_field(15, 12) == 15) return;
  load_narrow(in, true);
}

}  // namespace kv::disasm::thumb
