#pragma once

#include <cstdint>
#include <string_view>

#include "kv/disasm/disasm_text.h"

namespace kv::disasm {

// How target_symbol_text applies its offset to the A32 PC (instruction + 8).
enum class TargetKind : std::uint8_t {
  SE,        // 26-bit offset, sign-extended, added
  ADD,       // added when bit 23 (U) of instruction_word is set, else subtracted
  ADR_PLUS,  // added
  ADR_MINUS  // subtracted
};

// The symbol name at a code address, or its address in hex digits.
DisasmText symbol_name_text(std::uint32_t address);

// The symbol name (or hex address) of an A32 PC-relative target.
void target_symbol_text(DisasmText& text, std::uint32_t offset, TargetKind kind);
std::uint32_t a32_target_address(std::uint32_t offset, TargetKind kind);

// "EQ" ... "LE" for 0..13; empty for AL and for 15.
void condition_suffix(DisasmText& text, std::uint32_t cond);
std::string_view s_suffix(bool flag);

// S bit of 32-bit Thumb data processing: bit 4 of first_halfword.
bool thumb2_s_bit();
// The disassembler keeps no IT-block state: always outside an IT block.
bool in_it_block();
bool last_in_it_block();

// Tail of a Thumb-2 "[Rn" operand with an 8-bit offset; puw holds P,U,W.
void thumb_indexed_offset_text(DisasmText& text, std::uint32_t imm8, std::uint32_t puw);

}  // namespace kv::disasm
