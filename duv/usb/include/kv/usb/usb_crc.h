// The two checksums of the serial-line and firmware-update code. Both carry
// on from the caller's value, so a block may be fed in pieces; start value
// and final inversion are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::usb {

// CRC-8, polynomial 0x07, most significant bit first, no reflection.
void update_crc8(const std::uint8_t* block, std::uint16_t length, std::uint8_t& crc);
// CRC-32 of IEEE 802.3 in its reflected form (polynomial 0xEDB88320).
void update_crc32(const std::uint8_t* block, std::size_t length, std::uint32_t& crc);

}  // namespace kv::usb
