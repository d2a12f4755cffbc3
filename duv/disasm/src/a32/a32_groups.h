#pragma once

// Internal to the A32 decoder: the group decoders and what they share. Each
// group reads instruction_word and writes arm_text, which starts as
// "UNDEFINED" and stays so for an encoding the group does not know.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "kv/disasm/internal/operand_helpers.h"

namespace kv::disasm {

void decode_dp_misc();
void decode_dp_register();
void decode_dp_register_shifted();
void decode_dp_immediate();
void decode_hints();
void decode_misc();
void decode_halfword_multiply();
void decode_multiply();
void decode_load_store_word();
void decode_extra_load_store();
void decode_extra_load_store_unpriv();
void decode_sync();
void decode_media();
void decode_branch_block();
void decode_unconditional();
void decode_coprocessor();
void decode_vfp_load_store();
void decode_vfp_64bit_transfer();
void decode_vfp_short_transfer();

// Generic coprocessor texts, shared by the conditional forms and the "2"
// forms of the unconditional space.
void coprocessor_load_store_text(bool second_form);
void coprocessor_register_pair_text(bool second_form);
void coprocessor_data_text(bool second_form);
void coprocessor_transfer_text(bool second_form);
// Address of STC, LDC, VSTR and VLDR: imm8 words from Rn by P, U and W.
DisasmText coprocessor_address_text();

inline std::uint32_t a32_word() { return disasm_state().instruction_word; }
inline DisasmText& a32_text() { return disasm_state().arm_text; }

// Bits hi..lo of the word being decoded.
inline std::uint32_t field(unsigned hi, unsigned lo) { return (a32_word() >> lo) & ((2u << (hi - lo)) - 1u); }
inline bool bit(unsigned n) { return (a32_word() >> n) & 1u; }

inline std::string_view reg(std::uint32_t number) { return register_names[number & 0xFu]; }

// "R1,R2,R3": register names joined by ",".
DisasmText register_operands(std::initializer_list<std::uint32_t> registers);

// "$" and four digits, or eight when the value does not fit in 16 bits, so
// that wide constants are never shown cut.
DisasmText wide_hex_text(std::uint32_t value);
inline DisasmText a32_immediate_text(std::uint32_t value) { return DisasmText("#") + wide_hex_text(value); }

// "+" or "-" by the U bit (23).
inline char offset_sign() { return bit(23) ? '+' : '-'; }
// "#$", the U sign and four digits: "#$-0004".
DisasmText signed_offset_text(std::uint32_t offset);

// Addressing-mode suffix of block transfers, from P (24) and U (23).
std::string_view block_mode_suffix();
inline std::string_view writeback_mark() { return bit(21) ? "!" : ""; }

}  // namespace kv::disasm
