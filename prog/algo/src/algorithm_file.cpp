/*
 * Reads a whole algorithm file and cuts it into lines without their LF or CR LF endings.
 */
#include "kv/prog/algo/algorithm_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kv::prog::algo {

inline constexpr std::size_t kLineCapacity = 255;

std::vector<std::string> split_algorithm_lines(std::string_view text) {
  // Without an end mark find gives npos, and substr then keeps the whole text.
  text = text.substr(0, text.find(kEndOfText));
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The CR is already gone, so it takes none of the 255 characters.
    lines.emplace_back(line.substr(0, kLineCapacity));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::string>> read_algorithm_lines(const std::string& file_name) {
  std::error_code error;
  // The error_code overload reports trouble without throwing, so a missing file or a directory
  // gives nullopt.
  if (!std::filesystem::is_regular_file(file_name, error)) return std::nullopt;
  std::ifstream file(file_name, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(file), {}};
  return split_algorithm_lines(text);
}

}  // namespace kv::prog::algo
