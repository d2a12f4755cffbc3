/*
 * Decodes S1, S2 and S3 lines of a Motorola S-record file into an address and its data bytes.
 * Other line types are told apart by is_code_line(), so a caller can skip them and treat a failed
 * parse as a damaged record.
 */
#include "kv/prog/algo/code_line.h"

namespace kv::prog::algo {
namespace {

std::optional<std::uint8_t> hex_pair(std::string_view line, std::size_t offset) {
  // Rejects a line that ends too early, so a count larger than the actual text fails here.
  if (offset + 2 > line.size()) return std::nullopt;
  std::uint8_t value = 0;
  for (char c : line.substr(offset, 2)) {
    std::uint8_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint8_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint8_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint8_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = static_cast<std::uint8_t>(value * 16 + digit);
  }
  return value;
}

}  // namespace

bool is_code_line(std::string_view line) {
  return line.size() >= 2 && line[0] == 'S' && (line[1] == '1' || line[1] == '2' || line[1] == '3');
}

std::optional<CodeRecord> parse_code_line(std::string_view line) {
  if (!is_code_line(line)) return std::nullopt;
  // S1 has 2 address bytes, S2 has 3 and S3 has 4.
  const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '0') + 1;
  std::optional<std::uint8_t> count = hex_pair(line, 2);
  // The count covers address, data and checksum. This lower limit also keeps the subtraction for
  // data_bytes from wrapping around.
  if (!count || *count < address_bytes + 1) return std::nullopt;
  std::uint8_t sum = *count;
  CodeRecord record;
  for (std::size_t i = 0; i < address_bytes; ++i) {
    std::optional<std::uint8_t> byte = hex_pair(line, 4 + 2 * i);
    if (!byte) return std::nullopt;
    record.address = (record.address << 8) | *byte;
    sum = static_cast<std::uint8_t>(sum + *byte);
  }
  const std::size_t data_bytes = *count - address_bytes - 1;
  const std::size_t data_offset = 4 + 2 * address_bytes;
  record.data.reserve(data_bytes);
  for (std::size_t i = 0; i < data_bytes; ++i) {
    std::optional<std::uint8_t> byte = hex_pair(line, data_offset + 2 * i);
    if (!byte) return std::nullopt;
    record.data.push_back(*byte);
    sum = static_cast<std::uint8_t>(sum + *byte);
  }
  std::optional<std::uint8_t> checksum = hex_pair(line, data_offset + 2 * data_bytes);
  // The checksum is the inverted low byte of the sum. For S1051000ABCD72 the bytes 05, 10, 00, AB
  // and CD add up to 18D, and inverting 8D gives 72.
  if (!checksum || static_cast<std::uint8_t>(~sum) != *checksum) return std::nullopt;
  return record;
}

}  // namespace kv::prog::algo
