#pragma once

#include <string>
#include <vector>

#include "oracle_programs.h"

namespace kv::disasm::oracle {

// Runs llvm-mc once over `instructions`, each the bytes of one instruction
// on its own input line, so that every diagnostic names its instruction by
// line. Returns one line per instruction, the address left to the caller.
std::vector<OracleLine> run_llvm_mc(const std::string& options, const std::vector<std::string>& instructions);

}  // namespace kv::disasm::oracle
