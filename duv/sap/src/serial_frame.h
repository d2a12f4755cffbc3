// Framing of a request on the serial line: a length (short form up to 240
// command bytes, else 0 and a 16-bit length), the packet type, the command
// bytes and a CRC-8 (polynomial 0x07, start 0) over type and command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::sap::sap_detail {

inline constexpr std::size_t kShortFrameLimit = 240;

std::vector<std::uint8_t> serial_frame(std::uint8_t packet_type, std::span<const std::uint8_t> command);

}  // namespace kv::sap::sap_detail
