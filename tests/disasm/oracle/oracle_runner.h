#pragma once

#include <cstdint>
#include <vector>

#include "oracle_programs.h"

namespace kv::disasm::oracle {

enum class OracleIsa : std::uint8_t { a32, thumb };

// One instruction as it lies in memory: an A32 word as its low and high
// halfwords, or a Thumb halfword and, for a 32-bit instruction, the second.
struct OracleInstruction {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  std::uint8_t length = 4;
};

std::vector<OracleInstruction> a32_instructions(const std::vector<std::uint32_t>& words);

// Disassembles the instructions in one run of the oracle, the first at
// `base_address` and each following the one before; one line per
// instruction. Thumb IT instructions are followed by fillers the oracles
// decode inside the block, so that no instruction is read as part of one.
std::vector<OracleLine> run_oracle(OracleKind kind, OracleIsa isa,
                                   const std::vector<OracleInstruction>& instructions,
                                   std::uint32_t base_address);

}  // namespace kv::disasm::oracle
