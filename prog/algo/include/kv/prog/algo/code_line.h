// The S1, S2 and S3 lines of an algorithm file: the algorithm's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv::prog::algo {

struct CodeRecord {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data;
};

// "S1", "S2" or "S3" at the start.
bool is_code_line(std::string_view line);
// nullopt when the count, the address or a data pair does not read, the line
// is cut short, or the checksum byte does not match: a damaged line never
// reaches target RAM.
std::optional<CodeRecord> parse_code_line(std::string_view line);

}  // namespace kv::prog::algo
