/*
 * Disassembles one instruction into a line of address, raw code in brackets and text. The
 * instruction set comes from the environment or the caller; the fetch helpers then extend the line
 * head and advance the current address while the decoder leaves its text in the shared state. The
 * finished line stays in that state, and the caller's address moves to the next instruction.
 */
#include "a32/a32_decoder.h"
#include "kv/disasm/disassembler.h"
#include "kv/disasm/internal/instruction_set.h"
#include "kv/disasm/internal/operand_helpers.h"
#include "thumb/thumb_decoder.h"

namespace kv::disasm {

InstructionSet current_instruction_set() {
  DisasmEnvironment& environment = disasm_environment();
  if (!environment.arm_is_arm_instruction_state()) return InstructionSet::Thumb;
  // An ARMv8 core can also run AArch32 code, whose A32 words decode as usual.
  if (environment.arm_get_arch() == arm_arch_type::ARMv8 && environment.arm_is_aarch64_state())
    return InstructionSet::A64;
  return InstructionSet::A32;
}

void disassemble_instruction_as(std::uint32_t& address, InstructionSet set) {
  DisasmState& state = disasm_state();
  // Both addresses and the line head must be reset before any fetch, which appends to the head and
  // advances current_address.
  state.current_address = address;
  state.instruction_address = address;
  state.line_head = hex_long(address);
  state.line_head += "  [";

  if (set == InstructionSet::Thumb) {
    disassemble_thumb();
    // The five spaces stand for the blank and four digits of a missing second halfword, so the
    // text column lines up.
    const bool one_halfword = state.current_address - state.instruction_address == 2u;
    state.line_head += one_halfword ? "     ]" : "]";
    state.disassembly_line = state.line_head;
    state.disassembly_line += "  ";
    state.disassembly_line += state.thumb_text;
  } else {
    // Fetched for A64 as well, so the address still advances by 4 and the word is shown.
    const std::uint32_t word = fetch_word();
    if (set == InstructionSet::A64)
      state.arm_text = "A64 Instruction";
    else
      decode_arm_instruction(word);
    state.line_head += ']';
    state.disassembly_line = state.line_head;
    state.disassembly_line += ' ';
    state.disassembly_line += state.arm_text;
  }
  address = state.current_address;
}

void disassemble_instruction(std::uint32_t& address) {
  disassemble_instruction_as(address, current_instruction_set());
}

void disassemble_at(DisasmText& text, std::uint32_t& address) {
  address &= ~1u;
  disassemble_instruction(address);
  text = disasm_state().disassembly_line;
}

// The view points into the shared line, which the next disassembly overwrites.
std::string_view disassembly_line() { return disasm_state().disassembly_line.view(); }

}  // namespace kv::disasm
