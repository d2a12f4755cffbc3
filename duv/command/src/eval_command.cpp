// EVAL: one operand, or two with one operator between them, in 32-bit
// arithmetic that wraps; the result in hexadecimal, decimal, octal and binary.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/ui_commands.h"
#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageInvalidValue = 1;
constexpr std::uint32_t kMessageRangeError = 28;
constexpr std::uint32_t kMessageSecondOperandInvalid = 43;
constexpr std::uint32_t kMessageDivisionByZero = 65;
constexpr std::int32_t kWordRangeLimit = 0x10000;
constexpr std::uint32_t kFirstPrintable = 32;
constexpr std::uint32_t kLastPrintable = 126;

bool is_operator(char c) { return c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^'; }

// A "+" or "-" at the start or after an operator is a sign and stays
// attached to its number; every other operator becomes a word of its own.
std::string spaced_expression(std::string_view expression) {
  std::string spaced;
  char previous = '?';
  for (const char c : expression) {
    const bool sign = (c == '+' || c == '-') && (is_operator(previous) || previous == '?');
    if (is_operator(c) && !sign) {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
    if (c != ' ') previous = c;
  }
  return spaced;
}

// The keyword and one blank, then the expression with its operator spaced.
std::string line_to_evaluate() {
  const std::string text = trim_string(parsed_text());
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return spaced_expression(text);
  return text.substr(0, blank + 1) + spaced_expression(trim_string(text.substr(blank + 1)));
}

// The quotient of two signed 32-bit numbers, or why there is none: the one
// quotient that does not fit (the most negative number by -1) would trap.
std::optional<std::uint32_t> signed_quotient(std::uint32_t a, std::uint32_t b) {
  const auto dividend = static_cast<std::int32_t>(a);
  const auto divisor = static_cast<std::int32_t>(b);
  if (divisor == 0) {
    engine::show_message(kMessageDivisionByZero);
    return std::nullopt;
  }
  if (dividend == std::numeric_limits<std::int32_t>::min() && divisor == -1) {
    write_status_line("Division overflow: the quotient of 80000000 / -1 does not fit in 32 bits.");
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(dividend / divisor);
}

std::optional<std::uint32_t> apply_operator(char op, std::uint32_t a, std::uint32_t b) {
  switch (op) {
    case '&':
      return a & b;
    case '*':
      return a * b;
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '/':
      return signed_quotient(a, b);
    case '^':
      return a | b;
    default:
      write_status_line("Unknown operation attempted.");
      return std::nullopt;
  }
}

}  // namespace

void show_value_in_radixes(std::uint32_t value) {
  const auto as_signed = static_cast<std::int32_t>(value);
  const std::string decimal(long_to_str(as_signed).view());
  std::string line;
  if (as_signed < kWordRangeLimit) {
    const auto low = static_cast<std::uint16_t>(value);
    line = std::string(hex_word(low).view()) + "H " + decimal + "T " + std::string(octal_word(low).view()) +
           "O " + std::string(binary_word(low).view()) + "Q ";
  } else {
    line = std::string(hex_long(value).view()) + "H " + decimal + "T " +
           std::string(octal_long(value).view()) + "O " + std::string(binary_long(value).view()) + "Q ";
  }
  if (value >= kFirstPrintable && value <= kLastPrintable)
    line += " \"" + std::string(1, static_cast<char>(value)) + "\"";
  write_status_line(line);
}

void eval_command() {
  const std::string line = line_to_evaluate();
  set_argument_error(false);
  parse_command(line, line);
  evaluate_argument(2);
  if (argument_error()) return engine::show_message(kMessageInvalidValue);
  std::uint32_t result = argument_value();
  if (word(3).size() == 1) {
    const std::uint32_t a = argument_value();
    evaluate_argument(4);
    if (argument_error()) return engine::show_message(kMessageSecondOperandInvalid);
    const std::optional<std::uint32_t> value = apply_operator(word(3).front(), a, argument_value());
    if (!value) return;
    result = *value;
  } else if (word_count() > 2) {
    return engine::show_message(kMessageRangeError);
  }
  show_value_in_radixes(result);
}

}  // namespace kv::command
