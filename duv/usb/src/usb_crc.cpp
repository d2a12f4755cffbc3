// Table-driven CRC-8 (0x07) and reflected CRC-32; the tables are built at
// compile time from the polynomials.
#include "kv/usb/usb_crc.h"

#include <array>

namespace kv::usb {
namespace {

// Folds bytes into a running checksum with one table lookup per byte, so data may be split over
// several calls that pass the same crc along. The start value and any final inversion are left to
// the caller.
constexpr std::array<std::uint8_t, 256> make_crc8_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t value = static_cast<std::uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      value = static_cast<std::uint8_t>((value & 0x80) != 0 ? (value << 1) ^ 0x07 : value << 1);
    table[i] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> make_crc32_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kCrc8Table = make_crc8_table();
constexpr std::array<std::uint32_t, 256> kCrc32Table = make_crc32_table();

}  // namespace

// From crc 0, the byte 0x01 gives entry 1, which is 0x07.
void update_crc8(const std::uint8_t* block, std::uint16_t length, std::uint8_t& crc) {
  for (std::uint16_t i = 0; i < length; ++i) crc = kCrc8Table[static_cast<std::uint8_t>(crc ^ block[i])];
}

// The reflected form consumes low bits first, hence the low byte as index: 0xFFFFFFFF with byte
// 0xFF picks entry 0 and becomes 0x00FFFFFF.
void update_crc32(const std::uint8_t* block, std::size_t length, std::uint32_t& crc) {
  for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrc32Table[(crc ^ block[i]) & 0xFFu];
}

}  // namespace kv::usb
