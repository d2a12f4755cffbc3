#pragma once

#include <cstdint>
#include <vector>

#include "oracle/oracle_programs.h"
#include "thumb_encoding.h"

namespace kv::disasm::thumb_testing {

using oracle::oracle_name;
using oracle::oracle_program;
using oracle::OracleKind;
using oracle::OracleLine;

// Disassembles the encodings in one run of the oracle, the first at
// `base_address` and each following the one before. One line per encoding.
// IT instructions are followed by fillers the oracles decode inside the
// block, so that no encoding is read as part of an IT block.
std::vector<OracleLine> run_oracle(OracleKind kind, const std::vector<ThumbEncoding>& encodings,
                                   std::uint32_t base_address);

}  // namespace kv::disasm::thumb_testing
