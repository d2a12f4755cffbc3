#pragma once

#include <cstdint>

namespace kv::disasm {

enum class InstructionSet : std::uint8_t { A32, A64, Thumb };

// What the current core executes now, from the back end's state queries.
InstructionSet current_instruction_set();

// disassemble_instruction for a given instruction set, so that entries
// recorded earlier are decoded in the state they were recorded in.
void disassemble_instruction_as(std::uint32_t& address, InstructionSet set);

}  // namespace kv::disasm
