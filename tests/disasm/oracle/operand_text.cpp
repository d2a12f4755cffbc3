/*
 * Scans operand text one character at a time to split it at outer commas and to pass the numbers
 * in it to a caller's writer, which decides their final spelling. It also builds the address
 * labels that stand for branch targets. The number scan expects upper-case text.
 */
#include "operand_text.h"

#include <cstdio>
#include <optional>

#include "text_scan.h"

namespace kv::disasm::oracle {

namespace {

// The start value 99 is above both bases, so a lower-case letter or a sign yields no digit.
std::optional<std::uint32_t> digit_of(char c, unsigned base) {
  unsigned value = 99;
  if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') value = static_cast<unsigned>(c - 'A' + 10);
  if (value >= base) return std::nullopt;
  return value;
}

}  // namespace

std::string label_of(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "L%08X", address);
  return text;
}

std::vector<std::string> split_operands(std::string_view operands) {
  std::vector<std::string> parts;
  if (operands.empty()) return parts;
  int depth = 0;
  std::string current;
  for (const char c : operands) {
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  // The last part has no comma after it; "R0,[R1,#4]" gives "R0" and "[R1,#4]".
  parts.push_back(current);
  return parts;
}

std::string rewrite_numbers(std::string_view operand, NumberWriter write) {
  std::string result;
  std::size_t i = 0;
  while (i < operand.size()) {
    const char c = operand[i];
    // The character before decides: in "P15" the P makes the digits part of a name.
    const bool at_token_start = result.empty() || !is_word_char(result.back());
    if (!at_token_start || std::string_view("#$+-0123456789").find(c) == std::string_view::npos) {
      result += c;
      ++i;
      continue;
    }
    std::size_t j = i;
    bool hex = false;
    bool negative = false;
    if (j < operand.size() && operand[j] == '#') ++j;
    if (j < operand.size() && operand[j] == '$') hex = true, ++j;
    // "#$-0004" reaches write as magnitude 4, negative; the dollar sign may stand on either side
    // of the sign.
    if (j < operand.size() && (operand[j] == '-' || operand[j] == '+')) negative = operand[j] == '-', ++j;
    if (j < operand.size() && operand[j] == '$') hex = true, ++j;
    if (j + 1 < operand.size() && operand[j] == '0' && operand[j + 1] == 'X') hex = true, j += 2;
    const unsigned base = hex ? 16 : 10;
    std::uint64_t value = 0;
    const std::size_t digits_start = j;
    while (j < operand.size() && digit_of(operand[j], base))
      value = value * base + *digit_of(operand[j++], base);
    const bool ends_cleanly = j >= operand.size() || !is_word_char(operand[j]);
    if (j == digits_start || !ends_cleanly) {
      result += c;
      ++i;
      continue;
    }
    result += write(value, negative);
    i = j;
  }
  return result;
}

}  // namespace kv::disasm::oracle
