// Breakpoint instructions patched into target memory, shared by the
// breakpoint table and the pass counters. A 32-bit value goes in as two
// halfwords, the low half at the address.
#pragma once

#include <cstdint>

#include "kv/command/breakpoints.h"

namespace kv::command {

// Saves the code at `address`, writes the instruction and reads it back.
// FALSE with `saved` empty when the code cannot be read (nothing written) or
// the instruction does not read back (the code is written back at once).
bool write_breakpoint_code(std::uint32_t address, BreakpointInstruction instruction, SavedCode& saved);
// The instruction again where its code was put back for a step; nothing
// when nothing was saved. FALSE with interpreter message `failure_message`
// when it does not read back.
bool write_breakpoint_code_again(std::uint32_t address, SavedCode& saved, std::uint16_t failure_message);
// The saved code back at `address`, at the width it was saved with; nothing
// when nothing was saved.
void put_back_code(std::uint32_t address, const SavedCode& saved);
// The comparator writes and memory patches reach the target now, not with a
// later access.
void flush_target_writes();

}  // namespace kv::command
