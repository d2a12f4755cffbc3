#pragma once

#include <string_view>
#include <vector>

#include "thumb_comparison.h"

namespace kv::disasm::thumb_testing {

// A reviewed, intended difference between this disassembler's text and an
// oracle's, with the reason it exists. Raw entries rewrite the texts before
// they are reduced to canonical form; canonical entries rewrite the reduced
// forms, or accept the pair as it stands. Mended readings, where our text
// departs from the written decoding tables and agrees with the architecture
// and the oracles, adjust nothing: the example that pins the text names them.
struct IntendedDifference {
  enum class Phase : std::uint8_t { raw, canonical, mended_reading };
  const char* id;
  const char* reason;
  Phase phase;
  bool (*applies)(const Comparison&);
  void (*apply)(Comparison&);
};

const std::vector<IntendedDifference>& intended_differences();
// The row with this id, or nullptr.
const IntendedDifference* find_intended_difference(std::string_view id);

// Runs the raw entries, reduces both texts, then runs the canonical entries,
// each in table order.
void apply_intended_differences(Comparison& comparison);

}  // namespace kv::disasm::thumb_testing
