#include "serial_frame.h"

#include <array>

namespace kv::sap::sap_detail {
namespace {

constexpr std::uint8_t kPolynomial = 0x07;

constexpr std::array<std::uint8_t, 256> make_crc8_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t crc = static_cast<std::uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ kPolynomial : crc << 1);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kCrc8Table = make_crc8_table();

}  // namespace

std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc) {
  for (std::uint8_t byte : bytes) crc = kCrc8Table[crc ^ byte];
  return crc;
}

std::vector<std::uint8_t> serial_frame(std::uint8_t packet_type, std::span<const std::uint8_t> command) {
  const std::size_t n = command.size();
  std::vector<std::uint8_t> frame;
  frame.reserve(n + 5);
  if (n <= kShortFrameLimit) {
    frame.push_back(static_cast<std::uint8_t>(n + 2));
  } else {
    const std::size_t length = n + 4;
    frame.push_back(0);
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
  }
  const std::size_t body_start = frame.size();
  frame.push_back(packet_type);
  frame.insert(frame.end(), command.begin(), command.end());
  frame.push_back(crc8(std::span(frame).subspan(body_start)));
  return frame;
}

}  // namespace kv::sap::sap_detail
