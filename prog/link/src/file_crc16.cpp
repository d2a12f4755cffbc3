/*
 * Computes a 16-bit CRC over a file's bytes up to the first end-of-text byte and compares it with
 * the value stored right behind that byte. A file that cannot be opened throws instead of
 * answering false.
 */
#include <array>
#include <fstream>
#include <ios>
#include <iterator>
#include <vector>

#include "kv/prog/link/cable_helpers.h"

namespace kv::prog {
namespace {

constexpr std::uint8_t kEndOfText = 26;

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t value = n << 8;
    for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
    table[n] = static_cast<std::uint16_t>(value);
  }
  return table;
}
constexpr auto kCrc16Table = make_crc16_table();

std::vector<std::uint8_t> read_whole_file(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) throw std::ios_base::failure("Cannot open " + file_name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool file_crc16(std::uint16_t& crc, const std::string& file_name) {
  const std::vector<std::uint8_t> bytes = read_whole_file(file_name);
  crc = 0;
  std::size_t n = 0;
  // Bytes enter at the low end and no zero bytes are pushed through after the text, so the text
  // "AB" gives 0x4142.
  for (; n < bytes.size() && bytes[n] != kEndOfText; ++n)
    crc = static_cast<std::uint16_t>(kCrc16Table[crc >> 8] ^ (crc << 8) ^ bytes[n]);
  // A marker at index 10 needs at least 13 bytes. Without a marker n equals the size, so the
  // answer is false, with crc still set.
  if (bytes.size() < n + 3) return false;
  // Low byte first: 34 12 is read as 0x1234.
  const auto stored = static_cast<std::uint16_t>(bytes[n + 1] | (bytes[n + 2] << 8));
  return crc == stored;
}

}  // namespace kv::prog
