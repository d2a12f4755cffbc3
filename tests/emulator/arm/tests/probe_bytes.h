// Probe command bytes for the block transfers, and the host's reading of a
// block-read reply as the command table lays it out.
#pragma once

#include <cstdint>
#include <vector>

namespace kvemu::arm::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v);
}

// Sub-command first; a USB payload puts the escape 7 before it.
inline Bytes block_write(std::uint32_t address, const Bytes& data) {
  Bytes out{0x19};
  put16(out, static_cast<std::uint32_t>(data.size()));
  put32(out, address);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline Bytes block_read(std::uint32_t address, std::uint32_t reply_length) {
  Bytes out{0x17};
  put32(out, address);
  put16(out, reply_length);
  return out;
}

inline Bytes usb(Bytes command) {
  command.insert(command.begin(), 7);
  return command;
}

// Per element w = (w1 << 16) | w2; size 4: its four bytes high first; size 2:
// the high half at an offset that is a multiple of 4, else the low half,
// high byte first; size 1: the byte of the offset's lane, lane 0 highest.
inline Bytes decode_block_read(const Bytes& reply, std::uint32_t address, unsigned size) {
  Bytes out;
  for (std::size_t i = 0; i + 4 <= reply.size(); i += 4) {
    const std::uint32_t w = std::uint32_t{reply[i]} << 24 | std::uint32_t{reply[i + 1]} << 16 |
                            std::uint32_t{reply[i + 2]} << 8 | reply[i + 3];
    const std::uint32_t offset = address + static_cast<std::uint32_t>(out.size());
    if (size == 4) {
      for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(w >> shift));
    } else if (size == 2) {
      const std::uint32_t h = offset % 4 == 0 ? w >> 16 : w & 0xFFFF;
      out.push_back(static_cast<std::uint8_t>(h >> 8));
      out.push_back(static_cast<std::uint8_t>(h));
    } else {
      out.push_back(static_cast<std::uint8_t>(w >> (24 - 8 * (offset % 4))));
    }
  }
  return out;
}

}  // namespace kvemu::arm::testing
