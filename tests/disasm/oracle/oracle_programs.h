#pragma once

#include <cstdint>
#include <string>

namespace kv::disasm::oracle {

enum class OracleKind : std::uint8_t { llvm_mc, objdump };

// What an outside disassembler said about one instruction.
struct OracleLine {
  enum class Status : std::uint8_t { decoded, invalid, unpredictable };
  Status status = Status::invalid;
  std::string text;           // mnemonic and operands, comment removed
  std::uint32_t address = 0;  // where the oracle saw the instruction
};

const char* oracle_name(OracleKind kind);
// The program's path found at configure time, or empty when it is absent.
std::string oracle_program(OracleKind kind);

}  // namespace kv::disasm::oracle
