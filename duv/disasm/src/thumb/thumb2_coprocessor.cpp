// The generic coprocessor instructions and their "2" forms. Floating-point
// and vector instructions show in these forms too.
#include <array>

#include "thumb_instruction.h"

namespace kv::disasm::thumb {

namespace {

std::string_view coprocessor_register(std::uint32_t number) {
  static constexpr std::array<std::string_view, 16> names = {"CR0",  "CR1",  "CR2",  "CR3", "CR4",  "CR5",
                                                             "CR6",  "CR7",  "CR8",  "CR9", "CR10", "CR11",
                                                             "CR12", "CR13", "CR14", "CR15"};
  return names[number & 0xFu];
}

// "2" for first halfwords 0xFC00 to 0xFFFF.
std::string_view second_form(const ThumbInstruction& in) { return in.hw1_bit(12) ? "2" : ""; }

DisasmText optional_opc2(const ThumbInstruction& in) {
  // A zero opc2 is left out together with its comma, so the operand list simply ends at the last
  // coprocessor register.
  const std::uint32_t opc2 = in.hw2_field(7, 5);
  return opc2 == 0 ? DisasmText() : thumb_concat(",", hex4_text(opc2));
}

void register_pair_transfer(ThumbInstruction& in, bool to_core) {
  const std::uint32_t rt = in.hw2_field(15, 12);
  const std::uint32_t rt2 = in.hw1_field(3, 0);
  in.decoded_text = thumb_concat(to_core ? "MRRC" : "MCRR", second_form(in), " ",
                                 hex4_text(in.hw2_field(11, 8)), ",", hex4_text(in.hw2_field(7, 4)), ",",
                                 register_operands({rt, rt2}), ",", coprocessor_register(in.hw2_field(3, 0)));
  // Equal registers matter only towards the core, where two results would land in one register;
  // the other direction can read the same register twice.
  in.mark_unpredictable_if(any_bad_reg({rt, rt2}) || (to_core && rt == rt2));
}

// The offset counts words. A PC base is UNPREDICTABLE for STC, and the
// literal LDC only accepts an offset form without writeback.
void load_store(ThumbInstruction& in) {
  const bool load = in.hw1_bit(4);
  const std::uint32_t rn = in.hw1_field(3, 0);
  const std::uint32_t imm8 = in.hw2_field(7, 0);
  // Packs bits 8, 7 and 5 as pre-index, add and writeback. Bit 6 is skipped because it selects the
  // "L" suffix. Bits 8 and 5 set with bit 7 clear give 101. The value is never 0, since the
  // dispatcher takes those encodings out first.
  const std::uint32_t puw = (in.hw1_field(8, 7) << 1) | in.hw1_field(5, 5);
  DisasmText tail;
  if (load && rn == 15) {
    // The final text opens the bracket and appends the tail last, so the tail has to close it. The
    // offset stays unscaled: 3 is printed with "*4" and means 12 bytes.
    tail =
        imm8 == 0 ? DisasmText("]") : thumb_concat(",#", in.hw1_bit(7) ? "+" : "-", hex8_text(imm8), "*4]");
    in.mark_unpredictable_if(!in.hw1_bit(8) || in.hw1_bit(5));
  } else {
    thumb_indexed_offset_text(tail, imm8, puw);
    in.mark_unpredictable_if(rn == 15);
  }
  in.decoded_text = thumb_concat(load ? "LDC" : "STC", second_form(in), in.hw1_bit(6) ? "L " : " ",
                                 hex4_text(in.hw2_field(11, 8)), ",",
                                 coprocessor_register(in.hw2_field(15, 12)), ",[", reg(rn), tail);
}

void data_operation(ThumbInstruction& in) {
  // All register operands belong to the coprocessor, so the checks on core registers do not apply
  // and nothing is marked.
  in.decoded_text = thumb_concat(
      "CDP", second_form(in), " ", hex4_text(in.hw2_field(11, 8)), ",", hex4_text(in.hw1_field(7, 4)), ",",
      coprocessor_register(in.hw2_field(15, 12)), ",", coprocessor_register(in.hw1_field(3, 0)), ",",
      coprocessor_register(in.hw2_field(3, 0)), optional_opc2(in));
}

void register_transfer(ThumbInstruction& in) {
  const std::uint32_t rt = in.hw2_field(15, 12);
  // Bit 4 gives the direction here, which leaves three bits for the first opcode where CDP has
  // four.
  in.decoded_text =
      thumb_concat(in.hw1_bit(4) ? "MRC" : "MCR", second_form(in), " ", hex4_text(in.hw2_field(11, 8)), ",",
                   hex4_text(in.hw1_field(7, 5)), ",", reg(rt), ",", coprocessor_register(in.hw1_field(3, 0)),
                   ",", coprocessor_register(in.hw2_field(3, 0)), optional_opc2(in));
  in.mark_unpredictable_if(bad_reg(rt));
}

}  // namespace

void decode_coprocessor(ThumbInstruction& in) {
  if (!in.hw1_bit(9)) {
    // The four listed cases are exactly those with bits 8, 7 and 5 clear, where no addressing mode
    // is left. Bit 6 then tells the register pair transfers from the encodings without a text.
    switch (in.hw1_field(8, 4)) {
      case 0b00000:
      case 0b00001:
        return;
      case 0b00100:
        return register_pair_transfer(in, false);
      case 0b00101:
        return register_pair_transfer(in, true);
      default:
        return load_store(in);
    }
  }
  // Bit 8 set is not a coprocessor operation here and gets no text. Below it, bit 4 of the second
  // halfword separates the data operation from the register transfer.
  if (in.hw1_bit(8)) return;
  if (!in.hw2_bit(4)) return data_operation(in);
  register_transfer(in);
}

}  // namespace kv::disasm::thumb
