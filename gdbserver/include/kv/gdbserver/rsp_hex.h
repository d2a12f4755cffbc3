// Hex text as the packets carry it: numbers without prefix, data as digit
// pairs. Every parser refuses what is not hex instead of guessing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::gdbserver {

// 0..15, or -1 for a character that is no hex digit (either case).
int hex_digit_value(char c);
// A number of 1..16 hex digits; nothing for no digits, another character or overflow.
std::optional<std::uint64_t> parse_hex_number(std::string_view text);
// Pairs of digits as bytes; nothing for an odd count or a non-hex character.
std::optional<std::string> bytes_of_hex(std::string_view text);
std::string upper_hex_of_bytes(std::string_view bytes);
std::string lower_hex_of_bytes(std::string_view bytes);
// `size` bytes of `value`, least significant first, as lower-case hex.
std::string little_endian_hex(std::uint64_t value, unsigned size);
// The same for most significant first.
std::string big_endian_hex(std::uint64_t value, unsigned size);
// 2 * size digits, the first pair the least significant byte.
std::optional<std::uint64_t> parse_little_endian_hex(std::string_view text, unsigned size);

}  // namespace kv::gdbserver
