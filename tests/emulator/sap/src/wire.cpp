/*
 * Computes two checksums over a span of bytes, one bit at a time and without tables.
 */
#include "wire.h"

namespace kvemu::sap {

std::uint8_t frame_crc8(std::span<const std::uint8_t> bytes) {
  unsigned crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    // The single byte 0x01 reaches 0x80 after seven shifts; the eighth drops the top bit and
    // leaves 0x07.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
  }
  return static_cast<std::uint8_t>(crc);
}

std::uint32_t region_crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

}  // namespace kvemu::sap
