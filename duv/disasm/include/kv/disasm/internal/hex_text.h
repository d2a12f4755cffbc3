#pragma once

#include <cstdint>

#include "kv/disasm/disasm_text.h"

namespace kv::disasm {

// Upper-case hexadecimal digits of the low `digits` nibbles, leading zeros kept.
DisasmText hex_digits(std::uint32_t value, unsigned digits);
inline DisasmText hex_byte(std::uint32_t value) { return hex_digits(value, 2); }
inline DisasmText hex_word(std::uint32_t value) { return hex_digits(value, 4); }
inline DisasmText hex_long(std::uint32_t value) { return hex_digits(value, 8); }

// Fixed-width operand numbers: "$" and digits, "#" in front for immediates.
DisasmText hex4_text(std::uint32_t value);       // value 0..15
DisasmText imm4_text(std::uint32_t value);       // value 0..15
DisasmText hash_hex4_text(std::uint32_t value);  // value 0..15
DisasmText hex8_text(std::uint32_t value);
DisasmText imm8_text(std::uint32_t value);
DisasmText hex11_text(std::uint32_t value);
DisasmText hex12_text(std::uint32_t value);
DisasmText comma_imm12_text(std::uint32_t value);
DisasmText hex16_text(std::uint32_t value);
DisasmText comma_imm16_text(std::uint32_t value);
DisasmText hex20_text(std::uint32_t value);
DisasmText hex24_text(std::uint32_t value);
DisasmText hex32_text(std::uint32_t value);
DisasmText comma_imm32_text(std::uint32_t value);
DisasmText shift_amount_text(std::uint32_t amount);  // 0 stands for 32
DisasmText comma_shift_amount_text(std::uint32_t amount);

// Signed offsets: the sign always shows, the magnitude has a fixed width.
DisasmText signed_hex8_text(std::int8_t value);
DisasmText signed_imm11_text(std::uint32_t field);  // bit 10 is the sign
// Halfword offsets of the 32-bit Thumb conditional and plain branches.
DisasmText thumb_cond_branch_offset_text(std::uint16_t first, std::uint16_t second);
DisasmText thumb_branch_offset_text(std::uint16_t first, std::uint16_t second);

}  // namespace kv::disasm
