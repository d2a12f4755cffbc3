#pragma once

#include <cstdint>
#include <vector>

#include "oracle_programs.h"

namespace kv::disasm::oracle {

// Disassembles each little-endian A32 word, the first at `base_address`.
// One process run per call; the result has one line per word.
std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<std::uint32_t>& words,
                                   std::uint32_t base_address);

}  // namespace kv::disasm::oracle
