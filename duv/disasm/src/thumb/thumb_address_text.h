#pragma once

// Memory operands of the 32-bit loads and stores.
#include <cstdint>
#include <string_view>

#include "thumb_instruction.h"

namespace kv::disasm::thumb {

// ",[PC,#+$hhh]": the 12-bit literal offset with its sign from hw1[7].
DisasmText literal_address_text(const ThumbInstruction& in);
// "[Rn,#$hhh]", or "[Rn]" when the 12-bit offset is 0.
DisasmText offset12_address_text(const ThumbInstruction& in);
// "[Rn,Rm]", or "[Rn,Rm,LSL " + shift_prefix + digit + "]" for a nonzero
// shift; the word forms write "#$" before the digit, the others only "#".
DisasmText register_address_text(const ThumbInstruction& in, std::string_view shift_prefix);
// The hw2[11:8] modes of the 8-bit offset forms that the loads decode.
bool loadable_offset8_mode(std::uint32_t mode);
// "[Rn" and the tail of an 8-bit offset by the P, U and W bits of hw2[10:8].
DisasmText offset8_address_text(const ThumbInstruction& in);

// "$" and two hex digits, or three when the value needs them, so that scaled
// 8-bit offsets (up to 0x3FC) are never shown cut.
DisasmText thumb_offset_number_text(std::uint32_t value);
// thumb_indexed_offset_text for offsets that may exceed one byte.
DisasmText thumb_wide_indexed_offset_text(std::uint32_t offset, std::uint32_t puw);

}  // namespace kv::disasm::thumb
