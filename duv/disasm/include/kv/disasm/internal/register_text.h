#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "kv/disasm/disasm_text.h"

namespace kv::disasm {

extern const std::array<std::string_view, 16> register_names;
extern const std::array<std::string_view, 16> coprocessor_names;
extern const std::array<std::string_view, 16> coprocessor_register_names;
extern const std::array<std::string_view, 32> double_register_names;
extern const std::array<std::string_view, 32> single_register_names;
extern const std::array<std::string_view, 32> quad_register_names;

inline std::string_view reg(std::uint32_t number) { return register_names[number & 0xFu]; }
// "R1,R2,R3": register names joined by ",".
DisasmText register_operands(std::initializer_list<std::uint32_t> registers);

// "{R4,LR}": sets register_count, and base_in_list when base_register is named.
DisasmText register_list_text(std::uint32_t mask);
// The 16-bit PUSH/POP/STM/LDM list: bits 0..7, bit 8 adds LR (top byte 0xB5) or PC.
DisasmText thumb_register_list_text(std::uint16_t halfword);
// "R4,LR": the names alone, no braces and no bookkeeping.
DisasmText arm_register_list_text(std::uint32_t mask);

}  // namespace kv::disasm
