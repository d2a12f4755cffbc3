/*
 * Reduces disassembly text to a form in which two disassemblers' output can be compared, and reads
 * numbers back from that form. canonical_text splits off the mnemonic, then cleans and splits the
 * operands, passing number_text to the oracle helper so that numbers come out in the one spelling
 * number_value accepts.
 */
#include "canonical_text.h"

#include <cctype>
#include <cstdio>

#include "oracle/operand_text.h"

namespace kv::disasm::thumb_testing {

namespace {

std::string upper_without_blanks(std::string_view text) {
  std::string result;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (const char c : text)
    if (c != ' ' && c != '\t') result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

std::string CanonicalText::str() const {
  std::string text = mnemonic;
  for (std::size_t i = 0; i < operands.size(); ++i) text += (i ? "," : " ") + operands[i];
  return text;
}

std::string number_text(std::uint64_t magnitude, bool negative) {
  char text[32];
  std::snprintf(text, sizeof text, "#%s0x%llX", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude));
  return text;
}

// Leaves value untouched when it returns false. Lower-case hex digits are refused, as canonical
// text is upper case. "#-0x4" gives 0xFFFFFFFC.
bool number_value(std::string_view operand, std::uint32_t& value) {
  const bool negative = operand.rfind("#-0x", 0) == 0;
  if (!negative && operand.rfind("#0x", 0) != 0) return false;
  const std::string digits(operand.substr(negative ? 4 : 3));
  if (digits.empty() || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
  const auto magnitude = static_cast<std::uint32_t>(std::stoull(digits, nullptr, 16));
  value = negative ? 0u - magnitude : magnitude;
  return true;
}

CanonicalText canonical_text(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  // Empty or all-blank text gives an empty mnemonic and no operands.
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  const auto blank = text.find_first_of(" \t");
  CanonicalText canonical;
  canonical.mnemonic = upper_without_blanks(text.substr(0, blank));
  // The size check keeps a mnemonic that is nothing but a width mark from becoming empty.
  for (const std::string_view width : {".W", ".N"})
    if (canonical.mnemonic.size() > 2 && canonical.mnemonic.ends_with(width))
      canonical.mnemonic.resize(canonical.mnemonic.size() - 2);
  if (blank == std::string_view::npos) return canonical;
  for (const std::string& operand : oracle::split_operands(upper_without_blanks(text.substr(blank))))
    canonical.operands.push_back(oracle::rewrite_numbers(operand, number_text));
  return canonical;
}

}  // namespace kv::disasm::thumb_testing
