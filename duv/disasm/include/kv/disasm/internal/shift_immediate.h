#pragma once

#include <cstdint>
#include <string_view>

#include "kv/disasm/disasm_text.h"

namespace kv::disasm {

// A32 modified immediate: bits 7..0 rotated right by twice bits 11..8.
std::uint32_t arm_expand_imm(std::uint32_t imm12);
// Thumb-2 modified immediate (i:imm3:imm8); sets replicated_imm_flag for byte patterns.
std::uint32_t thumb_expand_imm(std::uint32_t imm12);

// The always-printed shift of an A32 register operand, e.g. ",LSR #$0020".
DisasmText shift_text(std::uint32_t type, std::uint32_t amount);
std::string_view shift_name(std::uint32_t type);

// Copies bit from_bits-1 into bits from_bits..to_bits-1.
std::uint32_t sign_extend(std::uint32_t value, unsigned from_bits, unsigned to_bits);

}  // namespace kv::disasm
