#pragma once

// Internal to the A32 decoder: the word being decoded, the group decoders
// and what they share. Every decoder takes the word and returns its status;
// it writes `text` only when it returns DecodeStatus::decoded.
#include <cstdint>
#include <string_view>

#include "decode_status.h"
#include "kv/disasm/internal/operand_helpers.h"

namespace kv::disasm {

// One A32 word and the architecture's fields of it.
struct A32Instruction {
  std::uint32_t word = 0;

  // Bits hi..lo.
  [[nodiscard]] std::uint32_t field(unsigned hi, unsigned lo) const {
    return (word >> lo) & ((2u << (hi - lo)) - 1u);
  }
  [[nodiscard]] bool bit(unsigned n) const { return (word >> n) & 1u; }

  // "+" or "-" by the U bit (23).
  [[nodiscard]] char offset_sign() const { return bit(23) ? '+' : '-'; }
  [[nodiscard]] std::string_view writeback_mark() const { return bit(21) ? "!" : ""; }
  // Addressing-mode suffix of block transfers, from P (24) and U (23).
  [[nodiscard]] std::string_view block_mode_suffix() const;
};

// How the data-processing groups take their second operand.
enum class OperandForm : std::uint8_t { register_shift, shifted_by_register, immediate };

DecodeStatus decode_dp_misc(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_data_processing(const A32Instruction& in, OperandForm form, DisasmText& text);
DecodeStatus decode_hints(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_misc(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_halfword_multiply(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_multiply(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_load_store_word(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_extra_load_store(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_extra_load_store_unpriv(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_sync(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_media(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_branch_block(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_unconditional(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_coprocessor(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_vfp_load_store(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_vfp_64bit_transfer(const A32Instruction& in, DisasmText& text);
DecodeStatus decode_vfp_short_transfer(const A32Instruction& in, DisasmText& text);

// Generic coprocessor texts, shared by the conditional forms and the "2"
// forms of the unconditional space; they always decode.
DecodeStatus coprocessor_load_store_text(const A32Instruction& in, bool second_form, DisasmText& text);
DecodeStatus coprocessor_register_pair_text(const A32Instruction& in, bool second_form, DisasmText& text);
DecodeStatus coprocessor_data_text(const A32Instruction& in, bool second_form, DisasmText& text);
DecodeStatus coprocessor_transfer_text(const A32Instruction& in, bool second_form, DisasmText& text);
// Address of STC, LDC, VSTR and VLDR: imm8 words from Rn by P, U and W.
DisasmText coprocessor_address_text(const A32Instruction& in);

// Sets the text and says it decoded, for the groups' one-line returns.
inline DecodeStatus decoded_as(DisasmText& text, const DisasmText& value) {
  text = value;
  return DecodeStatus::decoded;
}

// "$" and four digits, or eight when the value does not fit in 16 bits, so
// that wide constants are never shown cut.
DisasmText wide_hex_text(std::uint32_t value);
inline DisasmText a32_immediate_text(std::uint32_t value) { return DisasmText("#") + wide_hex_text(value); }

// "#$", the U sign and four digits: "#$-0004".
DisasmText signed_offset_text(const A32Instruction& in, std::uint32_t offset);

}  // namespace kv::disasm
