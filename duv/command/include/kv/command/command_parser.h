// The parsed command: the words of the last line given to parse_command and
// the number its first word looks up to in the keyword tables. Handlers read
// it until the next parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::command {

inline constexpr std::size_t kMaxWords = 40;
inline constexpr std::size_t kParsedTextWidth = 200;
inline constexpr std::int32_t kNoKeyword = -1;
// The number the runner gives an empty line.
inline constexpr std::int32_t kEmptyLine = -5;

// Stores the texts, cuts `text` before a ";" that is not its first
// character, and looks it up.
void parse_command(std::string_view text, std::string_view line);
// Splits `text` (cut and padded to 200) into at most 40 words and looks word
// 1 up: target table as typed, then without its "_", then the UI table the
// same two ways. More than 40 words give message 40 unless word 1 is "REM".
void look_up_command(std::string_view text);

std::int32_t current_command();
void set_current_command(std::int32_t number);
std::int32_t word_count();
// Word n (1-based); empty past the word count. Word 1 is upper-cased.
std::string_view word(std::int32_t n);
// The text given to parse_command, the whole line as received, and the text
// that was split (padded with blanks to 200 characters).
std::string_view command_text();
std::string_view command_line();
std::string_view parsed_text();
// The text given to parse_command, cut before a ";" that is not its first character.
std::string_view command_text_without_comment();

}  // namespace kv::command
