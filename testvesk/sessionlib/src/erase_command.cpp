/*
 * Accepts a line only if it has no control characters and its first word, in any case, is a listed
 * erase command.
 */
#include "erase_command.h"

#include <algorithm>
#include <array>

#include "kv/kstring.h"

namespace kv::sessionlib {
namespace {

constexpr std::array<std::string_view, 6> kEraseCommands{"EB", "EW", "EM", "EN", "ER", "EO"};

bool control_character(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7F;
}

}  // namespace

bool is_erase_command_line(std::string_view line) {
  if (std::any_of(line.begin(), line.end(), control_character)) return false;
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view rest = line.substr(start);
  // Compares the whole word: " em 1000" passes as "EM", "EMX" does not. What follows the word is
  // not examined.
  const std::string upper = upper_case(rest.substr(0, rest.find(' ')));
  return std::find(kEraseCommands.begin(), kEraseCommands.end(), upper) != kEraseCommands.end();
}

}  // namespace kv::sessionlib
