// What the evaluators of debug information (symbol expressions, DWARF
// location expressions, watches) read of the target, so that none of them
// asks the back end itself: registers by their debug-information number,
// register names, memory and the program counter. The register numbering
// follows the current core's debug-file format.
//
// ELF/DWARF and ImageCraft loads use the DWARF numbers: 0..30 the core
// registers of that number, 31 the stack pointer, 64..95 S0..S31, 128 the
// status register (core register 16), 256..287 D0..D31 (Dn is S2n+1:S2n;
// an FPU of 32 single registers has no D16..D31, which read 0). Every
// other number, and every register of the other formats, reads 0.
#pragma once

#include <cstdint>
#include <optional>

#include "kv/short_str.h"

namespace kv::dbinfo {

// TRUE when "IEEE695.INI" exists in the support folder (empty or not; it is
// not read).
bool check_register_file();

// The name of the register for listings and the source view: "R0".."R15",
// "S0".."S31", "D0".."D31" and the status register's own name ("xPSR" on a
// Cortex-M core, else "CPSR"); none for the other DWARF numbers (the caller
// keeps its text). The other formats name every register "Unknown".
std::optional<ShortStr255> get_debug_register_name(std::uint32_t number);

// Through the back end's register read of the current core; a D register
// gives its low half here and whole in read_debug_register64.
std::uint32_t read_debug_register(std::uint32_t number);
std::uint64_t read_debug_register64(std::uint32_t number);

// Through the evaluators' memory (kv/dbinfo/debug_target_memory.h): the
// byte, or 256 when it cannot be read; the half-word and the word, 0 when
// they cannot.
std::uint16_t read_debug_byte(std::uint32_t address);
std::uint32_t read_debug_word(std::uint32_t address);
std::uint32_t read_debug_long(std::uint32_t address);

// Core register 13 on ARMv6 and ARMv7 cores, 31 on ARMv8 cores, else 0.
std::uint32_t read_debug_stack_pointer();
// The back end's program counter of the current core.
std::uint32_t read_debug_pc();

}  // namespace kv::dbinfo
