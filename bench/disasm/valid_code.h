#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oracle/oracle_runner.h"

namespace kv::disasm::bench {

using Instruction = oracle::OracleInstruction;

struct InstructionSetProfile {
  const char* name;
  oracle::OracleIsa isa;
  const char* llvm_mc_options;  // for the timed runs, as the tests' runner reads the same set
};

extern const InstructionSetProfile a32_profile;
extern const InstructionSetProfile thumb_profile;

// `count` instructions drawn from a fixed seed that llvm-mc decodes without a
// warning and our decoder decodes (no UNDEFINED, UNPREDICTABLE or mark). The
// Thumb draw takes 16- and 32-bit forms in equal numbers, and no IT, which
// would make llvm-mc read the next instructions as conditional.
std::vector<Instruction> valid_code(const InstructionSetProfile& set, std::size_t count);

// The little-endian bytes of the instructions, repeated until `count` of them.
std::vector<std::uint8_t> code_bytes(const std::vector<Instruction>& pool, std::size_t count);

}  // namespace kv::disasm::bench
