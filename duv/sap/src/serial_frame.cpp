/*
 * Builds the complete byte sequence for one serial request. The length counts everything after the
 * first byte in both forms. Command size is not checked here; the caller must keep it within 65531
 * bytes, or the 16-bit length wraps.
 */
#include "serial_frame.h"

#include "kv/usb/usb_crc.h"

namespace kv::sap::sap_detail {

std::vector<std::uint8_t> serial_frame(std::uint8_t packet_type, std::span<const std::uint8_t> command) {
  const std::size_t n = command.size();
  std::vector<std::uint8_t> frame;
  frame.reserve(n + 5);
  if (n <= kShortFrameLimit) {
    frame.push_back(static_cast<std::uint8_t>(n + 2));
  } else {
    // Two length bytes, type, command and CRC: 300 command bytes give 304, sent as 00 01 30.
    const std::size_t length = n + 4;
    frame.push_back(0);
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
  }
  const std::size_t body_start = frame.size();
  frame.push_back(packet_type);
  frame.insert(frame.end(), command.begin(), command.end());
  std::uint8_t crc = 0;
  usb::update_crc8(frame.data() + body_start, static_cast<std::uint16_t>(frame.size() - body_start), crc);
  frame.push_back(crc);
  return frame;
}

}  // namespace kv::sap::sap_detail
