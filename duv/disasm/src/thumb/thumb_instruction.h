#pragma once

// Internal to the Thumb decoder: the instruction being decoded, its text, and
// the group decoders the dispatch hands it to.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "kv/disasm/internal/operand_helpers.h"

namespace kv::disasm::thumb {

// One instruction's halfwords and the text built for it. Every group starts
// from "UNDEFINED" and leaves it where no row of its tables matches.
struct ThumbInstruction {
  std::uint16_t hw1 = 0;
  std::uint16_t hw2 = 0;
  DisasmText decoded_text{"UNDEFINED"};
  bool unpredictable_flag = false;

  [[nodiscard]] std::uint32_t hw1_field(unsigned hi, unsigned lo) const { return field_of(hw1, hi, lo); }
  [[nodiscard]] std::uint32_t hw2_field(unsigned hi, unsigned lo) const { return field_of(hw2, hi, lo); }
  [[nodiscard]] bool hw1_bit(unsigned n) const { return (hw1 >> n) & 1u; }
  [[nodiscard]] bool hw2_bit(unsigned n) const { return (hw2 >> n) & 1u; }

  void mark_unpredictable_if(bool condition) { unpredictable_flag = unpredictable_flag || condition; }

 private:
  static std::uint32_t field_of(std::uint32_t halfword, unsigned hi, unsigned lo) {
    return (halfword >> lo) & ((2u << (hi - lo)) - 1u);
  }
};

// The 16-bit instruction set, by the top byte of the halfword.
void decode_thumb16(ThumbInstruction& in);
void decode_thumb16_miscellaneous(ThumbInstruction& in);

// The 32-bit groups.
void decode_modified_immediate(ThumbInstruction& in);
void decode_plain_immediate(ThumbInstruction& in);
void decode_shifted_register(ThumbInstruction& in);
void decode_register_data_processing(ThumbInstruction& in);
void decode_multiply(ThumbInstruction& in);
void decode_long_multiply_divide(ThumbInstruction& in);
void decode_load_store_multiple(ThumbInstruction& in);
void decode_dual_exclusive_table_branch(ThumbInstruction& in);
void decode_store_single(ThumbInstruction& in);
void decode_load_byte(ThumbInstruction& in);
void decode_load_halfword(ThumbInstruction& in);
void decode_load_word(ThumbInstruction& in);
void decode_branch_misc_control(ThumbInstruction& in);
void decode_coprocessor(ThumbInstruction& in);

// SP and PC, which most 32-bit forms do not accept as operands.
inline bool bad_reg(std::uint32_t number) { return number == 13 || number == 15; }
inline bool any_bad_reg(std::initializer_list<std::uint32_t> numbers) {
  for (const std::uint32_t n : numbers)
    if (bad_reg(n)) return true;
  return false;
}

// Joins texts into one, cut at the text capacity like every other text.
template <typename... Parts>
DisasmText thumb_concat(const Parts&... parts) {
  DisasmText text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

// Where an IT block would make a branch UNPREDICTABLE; the decoder keeps no
// IT state, so this reads the shared IT queries.
inline bool inside_it_block_not_last() { return in_it_block() && !last_in_it_block(); }

// The Thumb PC reads four bytes ahead of the instruction.
inline std::uint32_t thumb_pc() { return disasm_state().instruction_address + 4u; }

}  // namespace kv::disasm::thumb
