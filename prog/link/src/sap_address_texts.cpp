// IP and hardware (MAC) addresses between text and numbers.
#include <cstdio>
#include <string>

#include "kv/prog/link/ethernet_helpers.h"
#include "kv/prog/link/sap_programmer_lookup.h"
#include "kv/sap/sap_commands.h"

namespace kv::prog {

namespace {

// Four single digits and three dots, as in 1.2.3.4.
constexpr std::size_t kShortestIpText = 7;
// Six digit pairs and five colons, 12 + 5.
constexpr std::size_t kMacTextLength = 17;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ip_text_valid(std::string_view text) {
  if (text.size() < kShortestIpText) return false;
  std::size_t dots = 0;
  for (char c : text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

std::uint32_t ip_text_to_long(std::string_view text) {
  std::uint32_t value = 0;
  ip_text_to_value(value, text);
  return value;
}

// Takes raw address bytes, not digits; fewer than four give an empty text.
ShortStr255 ip_bytes_to_text(std::string_view bytes) {
  if (bytes.size() < 4) return {};
  return sap::ip_address_to_string(bytes);
}

// The first four bytes go to high and the last two to the upper half of low, which is also the
// result: 01:23:45:67:89:AB gives 0x01234567 and 0x89AB0000. On bad text both outputs keep their
// old values.
std::optional<std::uint32_t> mac_text_to_values(std::string_view text, std::uint32_t& high,
                                                std::uint32_t& low) {
  if (text.size() != kMacTextLength) return std::nullopt;
  std::uint8_t groups[6];
  for (std::size_t g = 0; g < 6; ++g) {
    const int upper = hex_digit(text[3 * g]);
    const int lower = hex_digit(text[3 * g + 1]);
    // The last group has no colon after it; the g < 5 test keeps the index from reaching 17, one
    // past the text.
    if (upper < 0 || lower < 0 || (g < 5 && text[3 * g + 2] != ':')) return std::nullopt;
    groups[g] = static_cast<std::uint8_t>(upper << 4 | lower);
  }
  high = std::uint32_t{groups[0]} << 24 | std::uint32_t{groups[1]} << 16 | std::uint32_t{groups[2]} << 8 |
         groups[3];
  low = std::uint32_t{groups[4]} << 24 | std::uint32_t{groups[5]} << 16;
  return low;
}

// Takes the layout that mac_text_to_values produces and ignores the lower 16 bits of low.
ShortStr255 mac_values_to_text(std::uint32_t high, std::uint32_t low, char separator) {
  // Room for 17 characters and the terminating zero.
  char text[18];
  std::snprintf(text, sizeof text, "%02X%c%02X%c%02X%c%02X%c%02X%c%02X", high >> 24, separator,
                (high >> 16) & 0xFF, separator, (high >> 8) & 0xFF, separator, high & 0xFF, separator,
                low >> 24, separator, (low >> 16) & 0xFF);
  return ShortStr255(text);
}

}  // namespace kv::prog
