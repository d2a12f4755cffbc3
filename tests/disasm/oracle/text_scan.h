#pragma once

// Small text tests the oracle harnesses need; plain scanning keeps them free
// of std::regex.
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kv::disasm::oracle {

inline bool all_of_class(std::string_view text, int (*is_class)(int)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!is_class(static_cast<unsigned char>(c))) return false;
  return true;
}
inline bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

inline std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

inline bool is_decimal(std::string_view text) { return all_of_class(text, ::isdigit); }
inline bool is_upper_hex(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

// A condition suffix as the oracles print it: two upper-case letters.
inline bool is_condition_suffix(std::string_view text) {
  return text.size() == 2 && std::isupper(static_cast<unsigned char>(text[0])) &&
         std::isupper(static_cast<unsigned char>(text[1]));
}

// One of the base mnemonics, then "2" and "L" where allowed, then an
// optional condition suffix.
inline bool is_mnemonic_of(std::string_view mnemonic, std::initializer_list<std::string_view> bases,
                           bool second_form, bool long_form) {
  for (const std::string_view base : bases) {
    if (mnemonic.substr(0, base.size()) != base) continue;
    std::string_view rest = mnemonic.substr(base.size());
    if (second_form && !rest.empty() && rest.front() == '2') rest.remove_prefix(1);
    if (rest.empty() || is_condition_suffix(rest)) return true;
    if (long_form && rest.front() == 'L' && (rest.size() == 1 || is_condition_suffix(rest.substr(1))))
      return true;
  }
  return false;
}

}  // namespace kv::disasm::oracle
