/*
 * Converts between numbers or raw bytes and the hex text of the remote protocol. Number formatting
 * first lays out the bytes in the wanted order and then uses the same byte-to-text routine as raw
 * data. The parsers accept both letter cases and return nullopt for malformed text, never a
 * partial value.
 */
#include "kv/gdbserver/rsp_hex.h"

namespace kv::gdbserver {
namespace {

// 16 digits of 4 bits fill a 64-bit value exactly.
constexpr std::size_t kMaxNumberDigits = 16;

std::string hex_of_bytes(std::string_view bytes, const char* digits) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Without the cast a byte from 0x80 up could be negative and index before the digit table.
    const auto byte = static_cast<std::uint8_t>(c);
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint64_t> parse_hex_number(std::string_view text) {
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Only significant digits count here, since leading zeros are already gone; "000" has become "0"
  // and is a valid zero.
  if (text.empty() || text.size() > kMaxNumberDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::optional<std::string> bytes_of_hex(std::string_view text) {
  // Two digits make a byte, so an odd length is an error, while empty text gives an empty string
  // and not nullopt.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit_value(text[i]);
    const int low = hex_digit_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

std::string upper_hex_of_bytes(std::string_view bytes) { return hex_of_bytes(bytes, "0123456789ABCDEF"); }

std::string lower_hex_of_bytes(std::string_view bytes) { return hex_of_bytes(bytes, "0123456789abcdef"); }

// Lowest byte first: 0x1234 with size 2 gives "3412". size may be at most 8, because shifting a
// 64-bit value by 64 or more is undefined.
std::string little_endian_hex(std::uint64_t value, unsigned size) {
  std::string bytes;
  for (unsigned i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return lower_hex_of_bytes(bytes);
}

std::string big_endian_hex(std::uint64_t value, unsigned size) {
  std::string bytes;
  // The test comes before the decrement takes effect in the body, so i runs from size - 1 down to
  // 0 without wrapping; 0x1234 with size 2 gives "1234".
  for (unsigned i = size; i-- > 0;) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return lower_hex_of_bytes(bytes);
}

std::optional<std::uint64_t> parse_little_endian_hex(std::string_view text, unsigned size) {
  // The length must match exactly, which also keeps the byte index below within bounds; "3412"
  // with size 2 gives 0x1234.
  if (text.size() != 2 * static_cast<std::size_t>(size)) return std::nullopt;
  const std::optional<std::string> bytes = bytes_of_hex(text);
  if (!bytes) return std::nullopt;
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i)
    value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>((*bytes)[i])) << (8 * i);
  return value;
}

}  // namespace kv::gdbserver
