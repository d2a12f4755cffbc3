#pragma once

#include <vector>

#include "thumb_comparison.h"

namespace kv::disasm::thumb_testing {

// A reviewed, intended difference between this disassembler's text and an
// oracle's, with the reason it exists. Raw entries rewrite the texts before
// they are reduced to canonical form; canonical entries rewrite the reduced
// forms, or accept the pair as it stands.
struct IntendedDifference {
  enum class Phase : std::uint8_t { raw, canonical };
  const char* id;
  const char* reason;
  Phase phase;
  bool (*applies)(const Comparison&);
  void (*apply)(Comparison&);
};

const std::vector<IntendedDifference>& intended_differences();

// Runs the raw entries, reduces both texts, then runs the canonical entries,
// each in table order.
void apply_intended_differences(Comparison& comparison);

}  // namespace kv::disasm::thumb_testing
