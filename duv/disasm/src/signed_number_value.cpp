/*
 * Reads a signed number back out of operand text. The marker is stripped first, then an optional
 * sign, an optional "$" for hex and the digits are parsed. Text without a marker is reported on
 * the status line, while a malformed number returns signed_number_failure with no message.
 */
#include "kv/disasm/internal/signed_number_value.h"

#include <optional>
#include <string>

#include "kv/disasm/disasm_environment.h"

namespace kv::disasm {

namespace {

// Accepts hex letters for both bases; the caller's comparison with base rejects them in decimal
// text.
std::optional<std::uint32_t> digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return std::nullopt;
}

// Hex digits may use all 32 bits (so "$FFFFFFFF" is -1); decimal ones must
// fit the signed range.
std::optional<std::int32_t> to_signed_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = !text.empty() && text.front() == '$';
  if (hex) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;

  const std::uint32_t base = hex ? 16 : 10;
  // Decimal allows one more on the negative side, so -2147483648 is accepted and 2147483648 is
  // not.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = digit_value(c);
    if (!digit || *digit >= base) return std::nullopt;
    value = value * base + *digit;
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the text is.
    if (value > limit) return std::nullopt;
  }
  const auto magnitude = static_cast<std::uint32_t>(value);
  // Negating as unsigned avoids signed overflow for the smallest value: 0 - 0x80000000 is
  // 0x80000000 again.
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

}  // namespace

std::int32_t signed_number_value(std::string_view text) {
  std::string number(text);
  const auto hash = number.find('#');
  const auto prefix = number.find("0x");
  if (hash == std::string::npos && prefix == std::string::npos) {
    disasm_environment().write_status_line("Disassembly Error in GetSignedNumberValue.");
    return signed_number_failure;
  }
  // Removing only the '#' leaves the sign in front, so "#-$10" becomes "-$10" and yields -16.
  if (hash != std::string::npos) number.erase(hash, 1);
  if (const auto again = number.find("0x"); again != std::string::npos) number.erase(again, 2);
  return to_signed_integer(number).value_or(signed_number_failure);
}

}  // namespace kv::disasm
