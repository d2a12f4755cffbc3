/*
 * Builds load-test input as text records and as a binary map image, keeping a running sum while it
 * appends each byte so that the checksum always matches what was written unless the caller
 * supplies another. The record functions return one line without its end, and lines() joins them
 * into a file's text. The map writer lays its fields out byte by byte, so its result does not
 * depend on the host's byte order. Nothing is shared between calls.
 */
#include "record_writer.h"

#include <cstdio>

#include "kv/testing/temp_dir.h"

namespace kv::load::testing {
namespace {

// Masks to the low byte, so the text is always two digits and fits the three-character buffer.
// Callers rely on this to pick the low byte of a wider value.
std::string hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

}  // namespace

std::string srecord(int type, std::uint32_t address, const Bytes& data,
                    std::optional<std::uint8_t> checksum) {
  const int address_bytes = type == 0 ? 2 : type + 1;
  // The count covers address, data and checksum, and must stay within FF: an S1 record can hold at
  // most 252 data bytes.
  const unsigned count = static_cast<unsigned>(address_bytes + data.size() + 1);
  unsigned sum = count;
  std::string line = "S" + std::to_string(type) + hex2(count);
  // The address goes out most significant byte first.
  for (int i = address_bytes - 1; i >= 0; --i) {
    const unsigned b = (address >> (8 * i)) & 0xFF;
    sum += b;
    line += hex2(b);
  }
  for (std::uint8_t b : data) {
    sum += b;
    line += hex2(b);
  }
  // The checksum is the ones' complement of the sum's low byte. For S1 at 0x0200 with 1, 2, 3 the
  // sum is 6 + 2 + 0 + 1 + 2 + 3 = 0x0E, which gives F1.
  return line + hex2(checksum ? *checksum : ~sum & 0xFF);
}

std::string intel_hex(std::uint8_t type, std::uint16_t offset, const Bytes& data,
                      std::optional<std::uint8_t> checksum) {
  unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  std::string line =
      ":" + hex2(static_cast<unsigned>(data.size())) + hex2(offset >> 8) + hex2(offset) + hex2(type);
  for (std::uint8_t b : data) {
    sum += b;
    line += hex2(b);
  }
  // Two's complement of the sum, so that all bytes of the record add up to 0 modulo 256. The outer
  // mask matters when the low byte is 0, where 0x100 would otherwise remain.
  return line + hex2(checksum ? *checksum : (0x100 - (sum & 0xFF)) & 0xFF);
}

std::string intel_hex_end() { return ":00000001FF"; }

std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r + "\n";
  return text;
}

Bytes map_file(const std::vector<std::string>& files, const std::vector<MapEntry>& entries,
               std::uint8_t header_end) {
  const std::string signature = "Kelvane Symbolic Map File.";
  Bytes bytes(signature.begin(), signature.end());
  bytes.push_back(header_end);
  bytes.push_back(0x12);
  bytes.push_back(0x34);
  // The file count is a single byte, so a list can have at most 255 names.
  bytes.push_back(static_cast<std::uint8_t>(files.size()));
  for (const std::string& f : files) {
    bytes.insert(bytes.end(), f.begin(), f.end());
    bytes.push_back(0);
  }
  for (const MapEntry& e : entries) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(e.address >> (8 * i)));
    bytes.push_back(e.file_index);
    bytes.push_back(static_cast<std::uint8_t>(e.line_number >> 8));
    bytes.push_back(static_cast<std::uint8_t>(e.line_number));
    bytes.insert(bytes.end(), e.name.begin(), e.name.end());
    bytes.push_back(0);
  }
  return bytes;
}

Bytes pattern(std::size_t count, std::uint8_t seed) {
  Bytes bytes(count);
  // Steps of 7 visit all 256 values before repeating, and i >> 8 shifts each further block of 256
  // by one, so data misplaced by a whole block still shows. Seed 1 starts 1, 8, 15.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

Bytes file_bytes(const std::string& path) {
  const std::string text = kv::testing::read_file(path);
  return Bytes(text.begin(), text.end());
}

}  // namespace kv::load::testing
