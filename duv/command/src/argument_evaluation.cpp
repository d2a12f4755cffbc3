// evaluate_argument: symbol first, then a number.
#include <optional>
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/map_symbols.h"
#include "kv/dbinfo/per_core.h"
#include "kv/engine/messages.h"
#include "kv/gui_decl.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageValueMasked = 29;

struct ArgumentResults {
  std::uint32_t value = 0;
  bool error = false;
  std::uint8_t default_radix = 16;
};

ArgumentResults& state() {
  static UnitState<ArgumentResults> s;
  return *s;
}

// Cuts a radix mark off the front and returns its radix, or 0 with the text untouched. Only an
// upper-case "0X" counts, which is enough because evaluate_argument_text upper-cases the text
// first. "$1F" leaves "1F" and gives 16, "%101" leaves "101" and gives 2.
std::uint8_t take_radix_prefix(std::string& digits) {
  if (digits.empty()) return 0;
  const char first = digits.front();
  const std::string_view prefixes = "!$%@";
  constexpr std::uint8_t radixes[] = {10, 16, 2, 8};
  if (std::size_t at = prefixes.find(first); at != std::string_view::npos) {
    digits.erase(0, 1);
    return radixes[at];
  }
  if (digits.size() > 1 && first == '0' && digits[1] == 'X') {
    digits.erase(0, 2);
    return 16;
  }
  return 0;
}

// Asked only when no prefix was found, so "$10H" keeps its H as a digit and fails in the
// conversion. Q marks binary and O octal: "101Q" is 5, "17O" is 15.
std::uint8_t take_radix_suffix(std::string& digits) {
  if (digits.empty()) return 0;
  const std::string_view suffixes = "HOQT";
  constexpr std::uint8_t radixes[] = {16, 8, 2, 10};
  if (std::size_t at = suffixes.find(digits.back()); at != std::string_view::npos) {
    digits.pop_back();
    return radixes[at];
  }
  return 0;
}

// Binary and octal digits; bits beyond 32 shift out.
std::optional<std::uint32_t> power_of_two_digits(std::string_view digits, std::uint32_t radix) {
  std::uint32_t value = 0;
  for (char c : digits) {
    const std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
    if (c < '0' || digit >= radix) return std::nullopt;
    // For octal "17" the value goes 1, then 1 * 8 + 7 = 15.
    value = value * radix + digit;
  }
  return value;
}

std::optional<std::uint32_t> symbol_value(const std::string& name) {
  return map_symbols().lookup_symbol_address(name);
}

void take(std::uint32_t value) {
  state().value = value;
  state().error = false;
}

// Takes the sign, then the radix mark, then the digits. The error flag is already set on entry, so
// an early return reports failure without touching it. "-$10" gives 0x10 negated, 0xFFFFFFF0.
void evaluate_number(std::string digits) {
  ArgumentResults& r = state();
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.erase(0, 1);
  }
  std::uint8_t radix = take_radix_prefix(digits);
  if (radix == 0) radix = take_radix_suffix(digits);
  // A lone sign or radix mark ends here with the error still set and the previous value in place.
  if (digits.empty()) return;
  if (radix == 0) radix = r.default_radix;
  std::uint32_t value = 0;
  if (radix == 10 || radix == 16 || radix == 0) {
    std::int32_t converted = 0;
    // The converted value is stored even when the conversion fails, so a caller must test
    // argument_error() before it uses argument_value().
    r.error = !str_to_longint(radix == 16 ? "$" + digits : digits, converted);
    value = static_cast<std::uint32_t>(converted);
  } else if (radix == 2 || radix == 8) {
    const std::optional<std::uint32_t> read = power_of_two_digits(digits, radix);
    if (!read) return;
    value = *read;
    r.error = false;
  } else {
    // Reached only through a default radix other than 0, 2, 8, 10 or 16, since the marks yield no
    // other radix and the setter takes any byte.
    r.value = 0;
    return;
  }
  r.value = negative ? 0u - value : value;
}

}  // namespace

// A word that is not there is evaluated as empty text, so the error and look-up flags are set
// afresh and not left over from an earlier argument.
void evaluate_argument(std::int32_t n) {
  if (n > word_count()) {
    evaluate_argument_text("");
    return;
  }
  evaluate_argument_text(word(n));
}

// Looks the name up as typed, then in upper case, and reads it as a number last, so a symbol
// called ADD hides the hex number ADD. The out-of-scope flag is copied after each failed look-up,
// which lets a caller tell the two apart.
void evaluate_argument_text(std::string_view text) {
  ArgumentResults& r = state();
  r.error = true;
  dbinfo::set_first_lookup_out_of_scope(false);
  dbinfo::set_second_lookup_out_of_scope(false);
  dbinfo::set_argument_is_number(false);
  std::string s = trim_string(text);
  if (s.empty()) return;
  if (const std::optional<std::uint32_t> v = symbol_value(s)) return take(*v);
  dbinfo::set_first_lookup_out_of_scope(dbinfo::get_symbol_out_of_scope());
  s = upper_case(s);
  if (const std::optional<std::uint32_t> v = symbol_value(s)) return take(*v);
  dbinfo::set_second_lookup_out_of_scope(dbinfo::get_symbol_out_of_scope());
  dbinfo::set_argument_is_number(true);
  evaluate_number(std::move(s));
}

std::uint32_t argument_value() { return state().value; }
bool argument_error() { return state().error; }
void set_argument_error(bool error) { state().error = error; }
std::uint8_t default_radix() { return state().default_radix; }
void set_default_radix(std::uint8_t radix) { state().default_radix = radix; }

// The limit works as a bit mask, not as a clamp: with 0xFFFF as the highest address, 0x12345
// becomes 0x2345.
std::uint32_t limit_to_address(std::uint32_t value) {
  if (value > highest_target_address()) engine::show_message(kMessageValueMasked);
  return value & highest_target_address();
}

// Changes the stored argument itself, so later calls of argument_value() see the masked value.
void limit_argument_to_address(std::uint32_t limit) {
  ArgumentResults& r = state();
  if (r.value > limit) {
    engine::show_message(kMessageValueMasked);
    r.value &= limit;
  }
}

}  // namespace kv::command
