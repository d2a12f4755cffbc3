// Writers of test input: S-record and Intel HEX lines with their checksums
// (or a given wrong one), and the maker's binary map file. Written here from
// the formats, not with the readers' code, so that a slip on either side
// shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::load::testing {

using Bytes = std::vector<std::uint8_t>;

// An S1, S2 or S3 record (address of 2, 3 or 4 bytes); S0 has 2.
std::string srecord(int type, std::uint32_t address, const Bytes& data,
                    std::optional<std::uint8_t> checksum = std::nullopt);
std::string intel_hex(std::uint8_t type, std::uint16_t offset, const Bytes& data,
                      std::optional<std::uint8_t> checksum = std::nullopt);
std::string intel_hex_end();

// Lines joined with "\n" (and a final one).
std::string lines(const std::vector<std::string>& records);

struct MapEntry {
  std::uint32_t address;
  std::uint8_t file_index;
  std::uint16_t line_number;
  std::string name;
};

// Signature, 0x1A, the 16-bit value, the file list, then the entries.
Bytes map_file(const std::vector<std::string>& files, const std::vector<MapEntry>& entries,
               std::uint8_t header_end = 0x1A);

Bytes pattern(std::size_t count, std::uint8_t seed = 1);
// The bytes of a file (a built image), empty when it cannot be read.
Bytes file_bytes(const std::string& path);

}  // namespace kv::load::testing
