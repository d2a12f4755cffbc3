/*
 * Small string helpers for the table of differences: they classify mnemonics, edit operands and
 * read canonical numbers. The tests work on upper-case mnemonics, while the two editing helpers
 * change their argument in place.
 */
#include "difference_helpers.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kv::disasm::thumb_testing {

std::string our_mnemonic(const Comparison& c) { return c.our_text.substr(0, c.our_text.find(' ')); }

bool is_branch_mnemonic(std::string_view mnemonic) {
  static constexpr std::string_view conditions[] = {"EQ", "NE", "CS", "CC", "MI", "PL", "VS",
                                                    "VC", "HI", "LS", "GE", "LT", "GT", "LE"};
  if (mnemonic == "B" || mnemonic == "BL" || mnemonic == "CBZ" || mnemonic == "CBNZ") return true;
  // "BLT" passes as B plus LT; "BIC" fails because IC is not a condition.
  return mnemonic.size() == 3 && mnemonic[0] == 'B' &&
         std::find(std::begin(conditions), std::end(conditions), mnemonic.substr(1)) != std::end(conditions);
}

void drop_operand(CanonicalText& text, std::size_t index) {
  if (index < text.operands.size())
    text.operands.erase(text.operands.begin() + static_cast<std::ptrdiff_t>(index));
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the sought text is
  // not replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Given "[R1,#-0x4]" and position 4, the result is negative, magnitude 4, end 9, the closing
// bracket.
std::optional<NumberAt> number_at(std::string_view text, std::size_t at) {
  NumberAt number;
  if (text.substr(at, 4) == "#-0x") {
    number.negative = true;
    at += 4;
  } else if (text.substr(at, 3) == "#0x") {
    at += 3;
  } else {
    return std::nullopt;
  }
  const std::size_t digits = at;
  while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) ++at;
  if (at == digits) return std::nullopt;
  number.magnitude = std::stoull(std::string(text.substr(digits, at - digits)), nullptr, 16);
  number.end = at;
  return number;
}

bool is_generic_coprocessor_mnemonic(std::string_view mnemonic) {
  // MCRR stands before MCR because the first matching base decides; under MCR the rest "R" would
  // be refused.
  for (const std::string_view base : {"MCRR", "MRRC", "MCR", "MRC", "CDP", "LDC", "STC"}) {
    if (mnemonic.rfind(base, 0) != 0) continue;
    const std::string_view rest = mnemonic.substr(base.size());
    return rest.empty() || rest == "2" || rest == "L" || rest == "2L";
  }
  return false;
}

}  // namespace kv::disasm::thumb_testing
