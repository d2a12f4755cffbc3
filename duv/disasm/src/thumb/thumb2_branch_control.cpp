// 32-bit branches, special-register moves, hints and barriers.
#include <array>

#include "thumb_instruction.h"
#include "thumb_tables.h"

namespace kv::disasm::thumb {

namespace {

// SYSm values that name a special register; the others read "RSVD".
bool known_special_register(std::uint32_t sysm) {
  // The gaps are 4, 10 to 15 and everything from 21 up. This check only feeds the UNPREDICTABLE
  // mark and does not choose the printed name.
  return sysm <= 3 || (sysm >= 5 && sysm <= 9) || (sysm >= 16 && sysm <= 20);
}

std::string_view special_register_name(std::uint32_t sysm) {
  // The field is eight bits wide, so it can run past the table; the size check has to come before
  // the lookup.
  return sysm < special_register_names.size() ? special_register_names[sysm] : "RSVD";
}

// The offset texts count halfwords from the Thumb PC.
std::uint32_t branch_target(const DisasmText& offset_text) {
  // A negative offset becomes a large unsigned number and the sum wraps back to the right address:
  // -2 halfwords doubles to 0xFFFFFFFC, which is the PC minus 4.
  const auto halfwords = static_cast<std::uint32_t>(signed_number_value(offset_text));
  return thumb_pc() + 2u * halfwords;
}

void move_to_special_register(ThumbInstruction& in) {
  const std::uint32_t sysm = in.hw2_field(7, 0);
  const std::uint32_t rn = in.hw1_field(3, 0);
  in.decoded_text = thumb_concat("MSR ", special_register_name(sysm), ",", reg(rn));
  in.mark_unpredictable_if(bad_reg(rn) || !known_special_register(sysm));
}

void move_from_special_register(ThumbInstruction& in) {
  const std::uint32_t sysm = in.hw2_field(7, 0);
  const std::uint32_t rd = in.hw2_field(11, 8);
  in.decoded_text = thumb_concat("MRS ", reg(rd), ",", special_register_name(sysm));
  in.mark_unpredictable_if(bad_reg(rd) || !known_special_register(sysm));
}

void hint(ThumbInstruction& in) {
  // A nonzero value in these bits is not a hint, so no text is set.
  if (in.hw2_field(11, 8) != 0) return;
  static constexpr std::array<std::string_view, 5> hints = {"NOP", "YIELD", "WFE", "WFI", "SEV"};
  const std::uint32_t number = in.hw2_field(7, 0);
  // Numbers 5 to 0xEF get no text. From 0xF0 up the low four bits are the DBG option, so 0xF3
  // shows option 3.
  if (number < hints.size())
    in.decoded_text = hints[number];
  else if (number >= 0xF0)
    in.decoded_text = thumb_concat("DBG ", imm4_text(number & 0xFu));
}

void barrier(ThumbInstruction& in) {
  // The field picks the barrier; the option in the low four bits of the second halfword is not
  // shown.
  switch (in.hw2_field(7, 4)) {
    case 2:
      in.decoded_text = "CLREX";
      break;
    case 4:
      in.decoded_text = "DSB";
      break;
    case 5:
      in.decoded_text = "DMB";
      break;
    case 6:
      in.decoded_text = "ISB";
      break;
    default:
      break;
  }
}

void conditional_branch_or_control(ThumbInstruction& in) {
  // Bits 9 to 7 all set would mean condition 14 or 15, and those encodings hold the control
  // instructions instead. The condition used as an index below is therefore at most 13.
  if (in.hw1_field(9, 7) != 0b111) {
    const std::uint32_t target = branch_target(thumb_cond_branch_offset_text(in.hw1, in.hw2));
    in.decoded_text =
        thumb_concat("B", thumb_condition_names[in.hw1_field(9, 6)], " ", symbol_name_text(target));
    // This branch carries its own condition, so any place in an IT block is marked, even the last.
    in.mark_unpredictable_if(in_it_block());
    return;
  }
  // Bit 4 does not matter for the two register moves, which is why each takes a pair of cases.
  switch (in.hw1_field(10, 4)) {
    case 0b0111000:
    case 0b0111001:
      return move_to_special_register(in);
    case 0b0111010:
      return hint(in);
    case 0b0111011:
      return barrier(in);
    case 0b0111110:
    case 0b0111111:
      return move_from_special_register(in);
    default:
      return;
  }
}

}  // namespace

void decode_branch_misc_control(ThumbInstruction& in) {
  const bool link = in.hw2_bit(14);
  // With bit 12 clear, bit 14 separates the conditional and control group from encodings that get
  // no text.
  if (!in.hw2_bit(12)) {
    if (!link) conditional_branch_or_control(in);
    return;
  }
  const std::uint32_t target = branch_target(thumb_branch_offset_text(in.hw1, in.hw2));
  in.decoded_text = thumb_concat(link ? "BL " : "B ", symbol_name_text(target));
  // Without a condition of its own the branch may close an IT block, so only the earlier places
  // are marked.
  in.mark_unpredictable_if(inside_it_block_not_last());
}

}  // namespace kv::disasm::thumb
