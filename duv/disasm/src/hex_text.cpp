/*
 * Formats numbers as fixed-width uppercase hex with the prefixes used in operands. The named
 * helpers differ in prefix and digit count and go through prefixed() to hex_digits(), which does
 * the conversion.
 */
#include "kv/disasm/internal/hex_text.h"

#include <string_view>

namespace kv::disasm {

namespace {
constexpr std::string_view hex_digit_chars = "0123456789ABCDEF";

DisasmText prefixed(std::string_view prefix, std::uint32_t value, unsigned digits) {
  DisasmText text(prefix);
  text += hex_digits(value, digits);
  return text;
}
}  // namespace

// Digits are taken from the top down, and higher ones that do not fit are dropped: 0x123 with two
// digits gives "23". A width of zero gives empty text.
DisasmText hex_digits(std::uint32_t value, unsigned digits) {
  DisasmText text;
  for (unsigned i = digits; i-- > 0;) {
    const unsigned shift = 4 * i;
    // Shifting a 32-bit value by 32 or more is undefined, so positions past the eighth digit are
    // filled with '0'.
    text += shift < 32 ? hex_digit_chars[(value >> shift) & 0xFu] : '0';
  }
  return text;
}

DisasmText hex4_text(std::uint32_t value) { return prefixed("$", value, 1); }
DisasmText imm4_text(std::uint32_t value) { return prefixed("#$", value, 1); }
DisasmText hash_hex4_text(std::uint32_t value) { return prefixed("#$", value, 1); }
DisasmText hex8_text(std::uint32_t value) { return prefixed("$", value, 2); }
DisasmText imm8_text(std::uint32_t value) { return prefixed("#$", value, 2); }
// The mask matters because three digits could show 12 bits; 0xFFF becomes "$7FF".
DisasmText hex11_text(std::uint32_t value) { return prefixed("$", value & 0x7FFu, 3); }
DisasmText hex12_text(std::uint32_t value) { return prefixed("$", value, 3); }
DisasmText comma_imm12_text(std::uint32_t value) { return prefixed(",#$", value, 3); }
DisasmText hex16_text(std::uint32_t value) { return prefixed("$", value, 4); }
DisasmText comma_imm16_text(std::uint32_t value) { return prefixed(",#$", value, 4); }
DisasmText hex20_text(std::uint32_t value) { return prefixed("$", value, 5); }
DisasmText hex24_text(std::uint32_t value) { return prefixed("$", value, 6); }
DisasmText hex32_text(std::uint32_t value) { return prefixed("$", value, 8); }
DisasmText comma_imm32_text(std::uint32_t value) { return prefixed(",#$", value, 8); }

// For encodings in which a zero amount means 32, which is shown as "$20". LSL by zero is not such
// a case, so callers handle it themselves.
DisasmText shift_amount_text(std::uint32_t amount) {
  const std::uint32_t count = amount & 0x1Fu;
  return hex8_text(count == 0 ? 32 : count);
}

DisasmText comma_shift_amount_text(std::uint32_t amount) {
  DisasmText text(",#");
  text += shift_amount_text(amount);
  return text;
}

}  // namespace kv::disasm
