/*
 * Runs nm and readelf on the firmware ELF file, turns their text output into symbol and line
 * records, and reads the flat image from disk. Both tools go through one helper that returns the
 * non-empty lines of a command, and each line is then parsed on its own. If a pipe or the image
 * file cannot be opened the result is simply empty, so callers have to check that they got enough
 * data.
 */
#include "firmware_symbols.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "kvfw/firmware.h"

namespace kv::dbinfo::testing {
namespace {

std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::array<char, 1024> line{};
  while (fgets(line.data(), line.size(), pipe) != nullptr) {
    std::string text(line.data());
    // The last line of output may come without a newline, so it is removed only when present.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) lines.push_back(text);
  }
  pclose(pipe);
  return lines;
}

// Address, [size,] kind, name, [TAB file:line].
NmSymbol parse_nm_line(const std::string& text) {
  NmSymbol symbol;
  const std::size_t tab = text.find('\t');
  std::istringstream fields(text.substr(0, tab));
  std::vector<std::string> words{std::istream_iterator<std::string>(fields),
                                 std::istream_iterator<std::string>()};
  symbol.address = static_cast<std::uint32_t>(std::stoul(words.at(0), nullptr, 16));
  // Four words mean a size is given, as in "00000100 00000020 T main"; "00000100 t $t" has three,
  // and the size stays 0. Counted from the end, kind and name sit at the same place in both.
  if (words.size() == 4) symbol.size = static_cast<std::uint32_t>(std::stoul(words[1], nullptr, 16));
  symbol.kind = words.at(words.size() - 2).at(0);
  symbol.name = words.back();
  if (tab != std::string::npos) {
    const std::string position = text.substr(tab + 1);
    // Searching from the right keeps any earlier colon as part of the file name.
    const std::size_t colon = position.rfind(':');
    symbol.file = position.substr(0, colon);
    symbol.line = std::stoi(position.substr(colon + 1));
  }
  return symbol;
}

}  // namespace

std::vector<NmSymbol> firmware_symbols() {
  std::vector<NmSymbol> symbols;
  // Without --special-syms nm leaves out mapping symbols such as "$d", which the scope and chain
  // tests need.
  for (const std::string& line :
       output_lines(std::string(KV_ARM_NM) + " -a --special-syms -S -l " + KVFW_M4_ELF))
    symbols.push_back(parse_nm_line(line));
  return symbols;
}

std::vector<LineRow> firmware_lines() {
  std::vector<LineRow> rows;
  // Wants a name, a decimal line number and a hexadecimal address, so headings and rows with "-"
  // in place of a line number do not match.
  const std::regex row(R"(^(\S+)\s+(\d+)\s+0x([0-9a-f]+)\b)");
  for (const std::string& line :
       output_lines(std::string(KV_READELF) + " --debug-dump=decodedline " + KVFW_M4_ELF)) {
    std::smatch match;
    if (std::regex_search(line, match, row)) {
      rows.push_back({match[1].str(), std::stoi(match[2].str()),
                      static_cast<std::uint32_t>(std::stoul(match[3].str(), nullptr, 16))});
    }
  }
  return rows;
}

std::vector<std::uint8_t> firmware_image() {
  std::ifstream file(KVFW_M4_BIN, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace kv::dbinfo::testing
