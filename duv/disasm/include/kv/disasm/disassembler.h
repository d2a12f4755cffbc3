#pragma once

#include <cstdint>
#include <string_view>

#include "kv/disasm/disasm_text.h"

namespace kv::disasm {

// Disassembles the instruction at `address` into disassembly_line and moves
// `address` to the next instruction (modulo 2^32).
void disassemble_instruction(std::uint32_t& address);
// The same from the even address at or below `address` (Thumb addresses
// carry bit 0), with the line copied into `text`.
void disassemble_at(DisasmText& text, std::uint32_t& address);
// The line of the last instruction disassembled; valid until the next call.
std::string_view disassembly_line();

bool has_breakpoints();
bool is_counter_at_address(std::uint32_t address);
bool is_breakpoint_at_address(std::uint32_t address);

}  // namespace kv::disasm
