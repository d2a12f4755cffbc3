// The device end of the extended firmware's scrambled channel
// (kv/probe/scrambled_channel_format.h), shared by the emulated USB probe and
// the emulated programmer: a command's word and its parameters in clear, the
// scrambled reply byte, and the CRC-32 their checksum blocks hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kv/probe/scrambled_channel_format.h"

namespace kvemu::session {

inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
         b[at + 3];
}

inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 1]} << 8 |
         b[at];
}

// Reflected IEEE polynomial, start 0, no final inversion; bit by bit.
inline std::uint32_t crc32_bitwise(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// A command on the channel: its word's key, then its parameters in clear.
struct Scrambled {
  std::uint8_t key = 0;
  std::vector<std::uint8_t> params;
};

inline std::optional<Scrambled> open_channel(std::span<const std::uint8_t> args) {
  namespace channel = kv::probe::scrambled_channel;
  if (args.size() < 5) return std::nullopt;
  Scrambled s;
  s.key = channel::key_of(be32(args, 0));
  for (std::size_t i = 4; i < args.size(); ++i) s.params.push_back(channel::unscramble(s.key, i - 4, args[i]));
  return s;
}

inline std::vector<std::uint8_t> scrambled_reply(const Scrambled& s, std::uint8_t value) {
  return {kv::probe::scrambled_channel::scramble(s.key, 0, value)};
}

}  // namespace kvemu::session
