#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canonical_form.h"
#include "oracle_runner.h"

namespace kv::disasm::oracle {

// One word as both sides print it; the differences adjust `expected` (the
// oracle's reading) and, for pure equivalences, `ours`.
struct ComparisonCase {
  std::uint32_t word = 0;
  std::uint32_t address = 0;
  OracleKind oracle = OracleKind::llvm_mc;
  CanonicalText ours;
  CanonicalText expected;
  bool comparable = true;  // false when the oracle is known to misread the word
};

// A reviewed difference between our text and an outside disassembler's,
// with the reason it exists: either our text conventions (intended), or the
// oracle's own reading, which the comparison then sets aside or adjusts. A
// mended reading is where our text departs from the written decoding tables
// and agrees with the architecture (and the oracles): it adjusts nothing, and
// the example that pins its text names it.
struct IntendedDifference {
  enum class Origin : std::uint8_t { ours, oracle, mended_reading };
  enum class Scope : std::uint8_t { both, llvm_mc, objdump };
  const char* id;
  Origin origin;
  Scope scope;
  const char* reason;
  bool (*applies)(const ComparisonCase&);
  void (*apply)(ComparisonCase&);
};

const std::vector<IntendedDifference>& intended_differences();
// The row with this id, or nullptr.
const IntendedDifference* find_intended_difference(std::string_view id);

// Applies every difference that holds, in table order; returns their ids.
std::vector<std::string> apply_intended_differences(ComparisonCase& comparison);

}  // namespace kv::disasm::oracle
