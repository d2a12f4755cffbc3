#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "thumb_encoding.h"

namespace kv::disasm::thumb_testing {

enum class OracleKind : std::uint8_t { llvm_mc, objdump };

// What an outside disassembler said about one instruction.
struct OracleLine {
    enum class Status : std::uint8_t { decoded, invalid, unpredictable };
    Status status = Status::invalid;
    std::string text;          // mnemonic and operands, comment removed
    std::uint32_t address = 0; // where the oracle saw the instruction
};

const char* oracle_name(OracleKind kind);
// The program found at configure time, or empty when it is absent.
std::string oracle_program(OracleKind kind);

// Disassembles the encodings in one run of the oracle, the first at
// `base_address` and each following the one before. One line per encoding.
// IT instructions are followed by fillers the oracles decode inside the
// block, so that no encoding is read as part of an IT block.
std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<ThumbEncoding>& encodings,
                                   std::uint32_t base_address);

} // namespace kv::disasm::thumb_testing
