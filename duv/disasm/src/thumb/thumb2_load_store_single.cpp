// 32-bit single stores of every size and the word loads, with the one-
// register PUSH and POP they encode.
#include <array>

#include "thumb_address_text.h"

namespace kv::disasm::thumb {

namespace {

constexpr std::uint32_t push_one_register = 0xD04;  // pre-indexed, SP minus 4, writeback
constexpr std::uint32_t pop_one_register = 0xB04;   // post-indexed, SP plus 4

bool offset8_is_indexed(const ThumbInstruction& in) {
  // P = 0 and W = 0 leave nothing to index with.
  return in.hw2_bit(10) || in.hw2_bit(8);
}

// True when writeback would change the same register that is transferred, which the callers mark
// unpredictable.
bool offset8_writes_back_to(const ThumbInstruction& in, std::uint32_t rt) {
  return in.hw2_bit(8) && in.hw1_field(3, 0) == rt;
}

}  // namespace

// The forms are told apart in sequence: 12-bit offset by hw1[7], register offset by a clear
// hw2[11], then the 8-bit forms, where the unprivileged store and PUSH come before the general one
// that would also match them.
void decode_store_single(ThumbInstruction& in) {
  const std::uint32_t size = in.hw1_field(7, 5);
  const std::uint32_t rn = in.hw1_field(3, 0);
  // Sizes 3 and 7 both have low bits 3, which would index past the three mnemonics below.
  if (size == 3 || size == 7 || rn == 15) return;

  static constexpr std::array<std::string_view, 3> mnemonics = {"STRB", "STRH", "STR"};
  const std::uint32_t kind = size & 3u;
  const std::string_view mnemonic = mnemonics[kind];
  const bool word = kind == 2;
  const std::uint32_t rt = in.hw2_field(15, 12);
  // STR may store SP; the narrow stores take neither SP nor PC.
  const bool bad_source = word ? rt == 15 : bad_reg(rt);
  const DisasmText first = thumb_concat(mnemonic, " ", reg(rt), ",");

  if (in.hw1_bit(7)) {
    in.decoded_text = thumb_concat(first, offset12_address_text(in));
    in.mark_unpredictable_if(bad_source);
    return;
  }
  if (!in.hw2_bit(11)) {
    in.decoded_text = thumb_concat(first, register_address_text(in, "#$"));
    in.mark_unpredictable_if(bad_source || bad_reg(in.hw2_field(3, 0)));
    return;
  }
  if (in.hw2_field(11, 8) == 0b1110) {
    DisasmText tail;
    // 0b110 is the P, U and W bits of mode 0b1110: add the offset, no writeback.
    thumb_indexed_offset_text(tail, in.hw2_field(7, 0), 0b110);
    in.decoded_text = thumb_concat(mnemonic, "T ", reg(rt), ",[", reg(rn), tail);
    in.mark_unpredictable_if(bad_reg(rt));
    return;
  }
  // F84D 4D04 has base 13, source 4 and low bits 0xD04, so it prints as a PUSH of register 4
  // instead of a pre-indexed STR.
  if (word && rn == 13 && in.hw2_field(11, 0) == push_one_register) {
    in.decoded_text = thumb_concat("PUSH {", reg(rt), "}");
    in.mark_unpredictable_if(bad_reg(rt));
    return;
  }
  if (!offset8_is_indexed(in)) return;
  in.decoded_text = thumb_concat(first, offset8_address_text(in));
  in.mark_unpredictable_if(bad_source || offset8_writes_back_to(in, rt));
}

void decode_load_word(ThumbInstruction& in) {
  if (in.hw1_bit(8)) return;
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t rt = in.hw2_field(15, 12);
  const std::uint32_t mode = in.hw2_field(11, 8);
  // No comma yet: literal_address_text brings its own, the other address texts do not.
  const DisasmText first = thumb_concat("LDR ", reg(rt));

  // PC as base comes first because there hw1[7] is the sign of the literal offset, not the choice
  // of the 12-bit form.
  if (rn == 15) {
    in.decoded_text = thumb_concat(first, literal_address_text(in));
  } else if (in.hw1_bit(7)) {
    in.decoded_text = thumb_concat(first, ",", offset12_address_text(in));
  } else if (in.hw2_field(11, 6) == 0) {
    in.decoded_text = thumb_concat(first, ",", register_address_text(in, "#$"));
    in.mark_unpredictable_if(bad_reg(in.hw2_field(3, 0)));
  } else if (mode == 0b1110) {
    const std::uint32_t imm8 = in.hw2_field(7, 0);
    in.decoded_text = imm8 == 0 ? thumb_concat("LDRT ", reg(rt), ",[", reg(rn), "]")
                                : thumb_concat("LDRT ", reg(rt), ",[", reg(rn), ",#", hex8_text(imm8), "]");
    in.mark_unpredictable_if(bad_reg(rt));
  } else if (rn == 13 && in.hw2_field(11, 0) == pop_one_register) {
    // F85D 4B04 lands here with register 4. Its mode 0b1011 also passes loadable_offset8_mode, so
    // this test has to stay ahead of that one.
    in.decoded_text = thumb_concat("POP {", reg(rt), "}");
    in.mark_unpredictable_if(rt == 13);
  } else if (loadable_offset8_mode(mode)) {
    // A mode outside that list, such as 0b1010, falls through and leaves "UNDEFINED".
    in.decoded_text = thumb_concat(first, ",", offset8_address_text(in));
    in.mark_unpredictable_if(offset8_writes_back_to(in, rt));
  }
}

}  // namespace kv::disasm::thumb
