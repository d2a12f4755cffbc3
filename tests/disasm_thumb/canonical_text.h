#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::disasm::thumb_testing {

// A disassembly text reduced to what two disassemblers can agree on: upper
// case, no blanks in operands, no ".W"/".N" width marks, and every number
// as "#0x" or "#-0x" and its hex digits, however it was written.
struct CanonicalText {
  std::string mnemonic;
  std::vector<std::string> operands;

  [[nodiscard]] std::string str() const;
  friend bool operator==(const CanonicalText&, const CanonicalText&) = default;
};

CanonicalText canonical_text(std::string_view text);

// Pieces the reviewed differences reuse.
std::string number_text(std::uint64_t magnitude, bool negative = false);
// The value of a canonical "#0x..." or "#-0x..." operand, modulo 2^32.
bool number_value(std::string_view operand, std::uint32_t& value);

}  // namespace kv::disasm::thumb_testing
