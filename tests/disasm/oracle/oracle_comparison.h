#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oracle_runner.h"

namespace kv::disasm::oracle {

struct ComparisonReport {
  std::size_t compared = 0;             // words the oracle decoded and the comparison kept
  std::vector<std::string> mismatches;  // one line per word that differs
  std::vector<std::string> breaches;    // our texts that break the text conventions
};

// Our text for a word at an address (the line after the opcode column).
using OurDisassembler = std::function<std::string(std::uint32_t word, std::uint32_t address)>;

// Runs the oracle once over the words and compares each decoded one with
// ours, modulo the reviewed differences.
ComparisonReport compare_with_oracle(OracleKind kind, const std::vector<std::uint32_t>& words,
                                     std::uint32_t base_address, const OurDisassembler& ours);

// Upper case, no blank after ",", and A32 numbers of 4 or 8 "$" digits;
// empty when the text keeps to them.
std::string convention_breach(const std::string& text);

// The first `limit` lines, each on its own indented line.
std::string first_lines(const std::vector<std::string>& lines, std::size_t limit);

}  // namespace kv::disasm::oracle
