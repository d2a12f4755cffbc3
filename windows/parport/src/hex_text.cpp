/*
 * Turns a number into upper-case hexadecimal of fixed width for traces: 0x378 in four digits gives
 * "0378".
 */
#include "hex_text.h"

namespace kv::parport {

std::string hex_digits(std::uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  // Fills from the right; higher digits that do not fit are dropped.
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
  return text;
}

}  // namespace kv::parport
