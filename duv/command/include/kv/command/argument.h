// Numeric arguments of the command language: a word of the parsed command
// read as a symbol first, then as a number with an optional sign and a radix
// prefix ("!" 10, "$" 16, "%" 2, "@" 8, "0X" 16) or suffix ("H", "O", "Q",
// "T"), else in the default radix (16 at start).
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::command {

// Evaluates word n into the argument value and error. A failure leaves the
// error TRUE and writes nothing; the handler reports it.
void evaluate_argument(std::int32_t n);
// The same for a text that is not one of the words.
void evaluate_argument_text(std::string_view text);
std::uint32_t argument_value();
bool argument_error();
void set_argument_error(bool error);

std::uint8_t default_radix();
void set_default_radix(std::uint8_t radix);

// Masks the argument value (a value) to `limit` (the highest target address),
// with message 29 when bits were lost.
void limit_argument_to_address(std::uint32_t limit);
std::uint32_t limit_to_address(std::uint32_t value);

}  // namespace kv::command
