#pragma once

#include <cstdint>

#include "kv/disasm/disasm_text.h"
#include "kv/unit_state.h"

namespace kv::disasm {

// The disassembler's one global state: one instruction is disassembled at a
// time, and the decoders talk to the entry and the helpers through it.
struct DisasmState {
  std::uint32_t current_address = 0;      // next halfword or word to fetch
  std::uint32_t instruction_address = 0;  // start of the instruction being decoded
  DisasmText line_head;                   // address and opcode column
  DisasmText arm_text;                    // A32 decoder's mnemonic and operands
  DisasmText thumb_text;                  // Thumb decoder's mnemonic and operands
  DisasmText disassembly_line;            // finished line of the last instruction

  std::uint32_t instruction_word = 0;  // A32 word, or the second Thumb halfword
  std::uint16_t first_halfword = 0;    // first Thumb halfword

  bool replicated_imm_flag = false;  // set by thumb_expand_imm for byte patterns
  std::uint32_t register_count = 0;  // names in the last register list built
  std::uint32_t base_register = 0;   // Rn, set by a decoder before building a list
  bool base_in_list = false;         // base_register was in the last list
};

namespace detail {
// At namespace scope, so that the decoders' many reads need no first-use check.
extern UnitState<DisasmState> state;
}  // namespace detail

inline DisasmState& disasm_state() { return *detail::state; }

}  // namespace kv::disasm
