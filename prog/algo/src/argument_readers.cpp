/*
 * Reads hexadecimal arguments from the command line, either as an optional value or with a message
 * and a halt when the word is missing or malformed.
 */
#include "kv/prog/algo/argument_readers.h"

#include <string>

#include "kv/kstring.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_language.h"
#include "kv/prog/status_output.h"

namespace kv::prog::algo {

std::optional<std::uint32_t> try_next_hex_argument() {
  const ShortStr255 word = next_command_word();
  std::int32_t value = 0;
  std::size_t error_position = 0;
  // The $ prefix makes the conversion hexadecimal, so the word 1F becomes $1F and yields 31. A
  // missing word arrives as an empty string and is refused beforehand.
  if (word.view().empty() || !val_int32("$" + std::string(word.view()), value, error_position)) return {};
  return static_cast<std::uint32_t>(value);
}

std::int32_t next_hex_argument_or_fail(std::string_view message) {
  const std::optional<std::uint32_t> value = try_next_hex_argument();
  if (value) return static_cast<std::int32_t>(*value);
  write_status_line(message);
  // Does not return, so no value is needed after it.
  internal_prog_halt(kBadParameter);
}

std::int32_t next_hex_argument() {
  return next_hex_argument_or_fail("Error converting hexadecimal command number (Bad command parameter).");
}

ShortStr255 hex_address_text(std::uint32_t address) { return hex_long(address); }

}  // namespace kv::prog::algo
