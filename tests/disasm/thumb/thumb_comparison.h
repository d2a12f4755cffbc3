#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oracle/canonical_form.h"
#include "oracle/oracle_runner.h"
#include "thumb_encoding.h"

namespace kv::disasm::thumb_testing {

using oracle::canonical_compact;
using oracle::CanonicalText;
using oracle::number_text;
using oracle::number_value;
using oracle::oracle_name;
using oracle::oracle_program;
using oracle::OracleKind;
using oracle::OracleLine;

// One instruction as this disassembler and an oracle print it.
struct Comparison {
  ThumbEncoding encoding;
  std::uint32_t address = 0;
  OracleKind oracle = OracleKind::llvm_mc;

  std::string our_text;  // after the opcode column, without the " / UNPRED" mark
  bool our_undefined = false;
  bool our_unpredictable = false;
  OracleLine::Status oracle_status = OracleLine::Status::invalid;
  std::string oracle_text;

  CanonicalText ours;
  CanonicalText theirs;
  bool accepted = false;  // a reviewed difference accepts the pair as it stands
};

struct ComparisonReport {
  std::size_t compared = 0;
  std::vector<Comparison> mismatches;
  // Mismatches grouped by our mnemonic, with the first example of each.
  [[nodiscard]] std::string summary(std::size_t max_groups = 120) const;
};

// Decodes every encoding with this disassembler at the address the oracle
// saw it at and compares the two after the reviewed differences.
ComparisonReport compare_with_oracle(OracleKind oracle, const std::vector<ThumbEncoding>& encodings,
                                     std::uint32_t base_address);

}  // namespace kv::disasm::thumb_testing
