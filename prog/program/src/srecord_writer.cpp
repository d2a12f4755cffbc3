/*
 * Formats one Motorola S-record data line, with the record type chosen by the highest address the
 * data reaches.
 */
#include "kv/prog/program/srecord_writer.h"

#include "kv/kstring.h"

namespace kv::prog::program {

std::string srecord_line(std::uint32_t address, std::span<const std::uint8_t> data) {
  const auto count = static_cast<std::uint32_t>(data.size());
  // The last byte counts too: two bytes at 0xFFFF reach 0x10000, so the line becomes S2.
  const std::uint32_t reach = (address | (address + count - 1)) >> 16;
  const int address_bytes = reach == 0 ? 2 : (reach >> 8) != 0 ? 4 : 3;
  std::string line = address_bytes == 2 ? "S1" : address_bytes == 4 ? "S3" : "S2";
  // Counts address, data and checksum in one byte, so S3 has room for 250 data bytes.
  const auto length = static_cast<std::uint8_t>(count + address_bytes + 1);
  std::uint32_t sum = length;
  line += hex_byte(length).view();
  for (int shift = 8 * (address_bytes - 1); shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(address >> shift);
    sum += byte;
    line += hex_byte(byte).view();
  }
  for (std::uint8_t byte : data) {
    sum += byte;
    line += hex_byte(byte).view();
  }
  line += hex_byte(static_cast<std::uint8_t>(~sum)).view();
  return line;
}

}  // namespace kv::prog::program
