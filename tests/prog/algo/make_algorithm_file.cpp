// Wraps a code image into an algorithm file: the header lines, the image's
// S1-S3 lines (other records are left out), the end-of-text mark and the
// file's CRC-16, low byte first.
//
//   kv_make_algorithm_file HEADER SRECORDS OUTPUT
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// CRC-16 with polynomial 0x1021, fed bit by bit over the message as it is
// (no zero bytes appended), register starting at 0.
std::uint16_t augmented_crc16(const std::string& text) {
  std::uint16_t crc = 0;
  for (unsigned char byte : text) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = (crc & 0x8000) != 0;
      crc = static_cast<std::uint16_t>((crc << 1) | ((byte >> bit) & 1));
      if (top) crc ^= 0x1021;
    }
  }
  return crc;
}

bool is_code_line(const std::string& line) {
  return line.size() >= 2 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kv_make_algorithm_file HEADER SRECORDS OUTPUT\n";
    return 2;
  }
  std::ifstream header(argv[1]);
  std::ifstream records(argv[2]);
  if (!header || !records) {
    std::cerr << "cannot read " << (header ? argv[2] : argv[1]) << "\n";
    return 1;
  }
  std::string text;
  std::string line;
  while (std::getline(header, line)) text += line + "\r\n";
  while (std::getline(records, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (is_code_line(line)) text += line + "\r\n";
  }
  const std::uint16_t crc = augmented_crc16(text);
  std::ofstream out(argv[3], std::ios::binary);
  out << text << '\x1a' << static_cast<char>(crc & 0xFF) << static_cast<char>(crc >> 8);
  return out ? 0 : 1;
}
