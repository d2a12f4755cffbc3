// An algorithm file as text lines: CR LF or LF ends a line, each line is cut
// to 255 characters, and reading stops at the end-of-text mark (byte 26)
// that precedes the file's check value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::prog::algo {

inline constexpr char kEndOfText = 26;

std::vector<std::string> split_algorithm_lines(std::string_view text);
// nullopt when the file cannot be opened as a regular file.
std::optional<std::vector<std::string>> read_algorithm_lines(const std::string& file_name);

}  // namespace kv::prog::algo
