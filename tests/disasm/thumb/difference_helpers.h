#pragma once

// Small pieces the reviewed differences are written with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "oracle/operand_text.h"
#include "thumb_comparison.h"

namespace kv::disasm::thumb_testing {

inline bool llvm(const Comparison& c) { return c.oracle == OracleKind::llvm_mc; }
inline bool narrow(const Comparison& c) { return !c.encoding.wide(); }
inline bool oracle_invalid(const Comparison& c) { return c.oracle_status == OracleLine::Status::invalid; }
inline bool both_decoded(const Comparison& c) { return !c.our_undefined && !oracle_invalid(c); }
inline bool hw1_is(const Comparison& c, std::uint16_t mask, std::uint16_t value) {
  return (c.encoding.hw1 & mask) == value;
}
inline void accept(Comparison& c) { c.accepted = true; }

using oracle::label_of;
std::string our_mnemonic(const Comparison& c);
bool is_branch_mnemonic(std::string_view mnemonic);
bool is_generic_coprocessor_mnemonic(std::string_view mnemonic);

void drop_operand(CanonicalText& text, std::size_t index);
void replace_all(std::string& text, std::string_view from, std::string_view to);

// A canonical number ("#0x1F", "#-0x4") at `at`: its sign, magnitude and end.
struct NumberAt {
  bool negative = false;
  std::uint64_t magnitude = 0;
  std::size_t end = 0;
};
std::optional<NumberAt> number_at(std::string_view text, std::size_t at);

// True when the encoding sets a bit that the architecture fixes in its form
// but the decoding tables do not look at.
bool breaks_fixed_bits(const ThumbEncoding& encoding);

}  // namespace kv::disasm::thumb_testing
