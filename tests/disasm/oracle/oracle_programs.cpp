/*
 * Maps an oracle kind to its display name and to the program path supplied by a macro.
 */
#include "oracle_programs.h"

namespace kv::disasm::oracle {

const char* oracle_name(OracleKind kind) {
  return kind == OracleKind::llvm_mc ? "llvm-mc" : "arm-none-eabi-objdump";
}

std::string oracle_program(OracleKind kind) {
  return kind == OracleKind::llvm_mc ? KV_LLVM_MC : KV_ARM_OBJDUMP;
}

}  // namespace kv::disasm::oracle
