// The 16-bit miscellaneous group (top byte 0xB0 to 0xBF): stack adjustment,
// compare and branch, extends, PUSH and POP, CPS, byte reversal, BKPT, IT
// and the hints.
#include <array>
#include <bit>

#include "thumb_instruction.h"
#include "thumb_tables.h"

namespace kv::disasm::thumb {

namespace {

// The offset is bit 9 placed above bits 7 to 3, six bits that count halfwords forward only. With
// bit 9 set and 1 in bits 7 to 3 it is 32 + 1 = 33, so the target is 66 bytes past the Thumb PC;
// the largest reach is 126.
void compare_and_branch(ThumbInstruction& in, bool nonzero) {
  const std::uint32_t offset = (in.hw1_field(9, 9) << 5) | in.hw1_field(7, 3);
  in.decoded_text = thumb_concat(nonzero ? "CBNZ " : "CBZ ", reg(in.hw1_field(2, 0)), " ",
                                 symbol_name_text(thumb_pc() + 2u * offset));
  in.mark_unpredictable_if(in_it_block());
}

void two_register_form(ThumbInstruction& in, std::string_view mnemonic) {
  in.decoded_text = thumb_concat(mnemonic, register_operands({in.hw1_field(2, 0), in.hw1_field(5, 3)}));
}

void push_pop(ThumbInstruction& in, std::string_view mnemonic) {
  in.decoded_text = thumb_concat(mnemonic, thumb_register_list_text(in.hw1));
  // An empty register list still gets its text and is only marked. The count is read from the
  // shared disassembler state after the list text has been built, so keep these two steps in this
  // order.
  in.mark_unpredictable_if(disasm_state().register_count == 0);
}

void change_processor_state(ThumbInstruction& in) {
  in.decoded_text =
      thumb_concat(in.hw1_bit(4) ? "CPSID " : "CPSIE ", in.hw1_bit(1) ? "I" : "", in.hw1_bit(0) ? "F" : "");
}

void hint(ThumbInstruction& in) {
  static constexpr std::array<std::string_view, 5> hints = {"NOP", "YIELD", "WFE", "WFI", "SEV"};
  const std::uint32_t number = in.hw1_field(6, 4);
  // The field can hold 5 to 7, which have no name here; the bound check keeps them out of the
  // array and leaves the text as it was.
  if (number < hints.size()) in.decoded_text = hints[number];
}

// The suffix lists the instructions after the first: "T" where a mask bit
// above the lowest set bit equals firstcond bit 0, else "E".
std::string_view it_suffix(std::uint32_t firstcond, std::uint32_t mask) {
  // The mask must not be zero, or the shift below would get a wrapped count; the caller sends a
  // zero mask to the hints first.
  const std::uint32_t lowest = static_cast<std::uint32_t>(std::countr_zero(mask));
  const std::uint32_t then_bit = firstcond & 1u;
  // The leading 1 encodes the block length and each "E" adds a bit below it, so every length has
  // its own index range: 1, 2 to 3, 4 to 7, 8 to 15. With firstcond 0 and mask 0110, lowest is 1
  // and the index starts at 4; bit 3 matches, bit 2 does not and adds 2, giving 6.
  std::uint32_t index = 1u << (3u - lowest);
  for (std::uint32_t position = 3; position > lowest; --position) {
    const bool then = ((mask >> position) & 1u) == then_bit;
    if (!then) index += 1u << (3u - position);
  }
  return it_mask_suffixes[index];
}

void if_then_or_hint(ThumbInstruction& in) {
  const std::uint32_t firstcond = in.hw1_field(7, 4);
  const std::uint32_t mask = in.hw1_field(3, 0);
  if (mask == 0) return hint(in);
  // Condition 14 has bit 0 clear, so a set mask bit above the lowest one would mean an "E". More
  // than one set bit therefore means an else branch of "always", which has no valid reading. These
  // cases are marked without a text.
  if (firstcond == 15 || (firstcond == 14 && std::popcount(mask) > 1)) {
    in.mark_unpredictable_if(true);
    return;
  }
  in.decoded_text = thumb_concat("IT", it_suffix(firstcond, mask), " ", thumb_condition_names[firstcond]);
  in.mark_unpredictable_if(in_it_block());
}

}  // namespace

void decode_thumb16_miscellaneous(ThumbInstruction& in) {
  // One step of op7 covers 32 encodings: 0xB580 gives 44, a PUSH, and 0xBF00 gives 120, an IT or
  // hint. Values that no branch below takes leave the text unchanged.
  const std::uint32_t op7 = in.hw1_field(11, 5);
  const DisasmText sp_offset = hex8_text(in.hw1_field(6, 0));

  if (op7 < 4) {
    in.decoded_text = thumb_concat("ADD SP,SP,#", sp_offset, "*4");
  } else if (op7 < 8) {
    in.decoded_text = thumb_concat("SUB SP,SP,#", sp_offset, "*4");
  } else if ((op7 >= 8 && op7 < 16) || (op7 >= 24 && op7 < 32)) {
    // The two ranges differ only in bit 9 of the halfword, which is the top offset bit and not
    // part of the opcode.
    compare_and_branch(in, false);
  } else if ((op7 >= 72 && op7 < 80) || (op7 >= 88 && op7 < 96)) {
    compare_and_branch(in, true);
  } else if (op7 >= 16 && op7 < 24) {
    static constexpr std::array<std::string_view, 4> extends = {"SXTH ", "SXTB ", "UXTH ", "UXTB "};
    two_register_form(in, extends[(op7 >> 1) & 3u]);
  } else if (op7 >= 32 && op7 < 48) {
    push_pop(in, "PUSH ");
  } else if (op7 == 50) {
    in.decoded_text = in.hw1_bit(3) ? "SETEND BE" : "SETEND LE";
  } else if (op7 == 51) {
    change_processor_state(in);
  } else if (op7 == 80 || op7 == 81) {
    two_register_form(in, "REV ");
  } else if (op7 == 82 || op7 == 83) {
    two_register_form(in, "REV16 ");
  } else if (op7 == 86 || op7 == 87) {
    two_register_form(in, "REVSH ");
  } else if (op7 >= 96 && op7 < 112) {
    push_pop(in, "POP ");
  } else if (op7 >= 112 && op7 < 120) {
    in.decoded_text = thumb_concat("BKPT ", hex8_text(in.hw1_field(7, 0)));
  } else if (op7 >= 120) {
    if_then_or_hint(in);
  }
}

}  // namespace kv::disasm::thumb
