#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::disasm::oracle {

// What an outside disassembler said about one word.
struct OracleLine {
    enum class Status : std::uint8_t { decoded, invalid, unpredictable };
    Status status = Status::invalid;
    std::string text; // mnemonic and operands as printed, comments removed
    std::string comment;
};

enum class OracleKind : std::uint8_t { llvm_mc, objdump };

const char* oracle_name(OracleKind kind);
// The program's path found at configure time, or empty when absent.
std::string oracle_program(OracleKind kind);

// Disassembles each little-endian A32 word, the first at `base_address`.
// One process run per call; the result has one line per word.
std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<std::uint32_t>& words,
                                   std::uint32_t base_address);

} // namespace kv::disasm::oracle
