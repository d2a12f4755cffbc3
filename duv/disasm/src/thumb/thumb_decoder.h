#pragma once

namespace kv::disasm {

// Decodes the Thumb instruction at current_address into thumb_text.
//
// Called by the entry after instruction_address, current_address and
// line_head ("AAAAAAAA  [") are set. It reads each halfword with
// fetch_halfword (operand_helpers.h), once for a 16-bit instruction and twice
// for a 32-bit one; the entry tells the length from how far current_address
// moved and closes the opcode column itself. It keeps first_halfword and
// instruction_word of disasm_state() up to date for the helpers that read
// them (thumb2_s_bit, register lists) and always leaves a text, "UNDEFINED"
// for an encoding it does not know.
void disassemble_thumb();

}  // namespace kv::disasm
