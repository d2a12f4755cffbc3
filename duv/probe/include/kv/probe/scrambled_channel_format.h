// The scrambled command channel of the extended probe firmware and the
// logic shift programs, as both ends hold it: probe firmware and this
// library (the emulated probe includes this header). A command that uses
// the channel carries a fresh random 32-bit word (big-endian) right after
// its sub-command; its parameter bytes are scrambled with the key taken from
// that word, position 0 being the first parameter byte, and the probe
// scrambles its reply bytes the same way, position 0 being the first reply
// byte. The boot-region commands and the block write are listed here too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::probe::scrambled_channel {

// Key byte: the word's four bytes added.
constexpr std::uint8_t key_of(std::uint32_t word) {
  return static_cast<std::uint8_t>((word >> 24) + (word >> 16) + (word >> 8) + word);
}

inline constexpr std::array<std::uint8_t, 16> kKeyStream{0x3A, 0xC5, 0x71, 0x0E, 0x9B, 0x24, 0xE8, 0x56,
                                                         0xB3, 0x6F, 0x12, 0xDD, 0x48, 0x87, 0xF0, 0x2C};

constexpr std::uint8_t stream_byte(std::uint8_t key, std::size_t position) {
  return static_cast<std::uint8_t>(kKeyStream[(key + position) % kKeyStream.size()] ^ (key + position / 16));
}

// The substitution b -> 167 b + 0x5C (mod 256) and its inverse (23 = 1/167 mod 256).
constexpr std::uint8_t substitute(std::uint8_t b) { return static_cast<std::uint8_t>(b * 167u + 0x5Cu); }
constexpr std::uint8_t substitute_back(std::uint8_t b) {
  return static_cast<std::uint8_t>((b - 0x5Cu) * 23u);
}

constexpr std::uint8_t scramble(std::uint8_t key, std::size_t position, std::uint8_t b) {
  return substitute(static_cast<std::uint8_t>(b ^ stream_byte(key, position)));
}
constexpr std::uint8_t unscramble(std::uint8_t key, std::size_t position, std::uint8_t b) {
  return static_cast<std::uint8_t>(substitute_back(b) ^ stream_byte(key, position));
}

// Escape-7 sub-commands of the boot regions (all on the channel but 161 and 164).
inline constexpr std::uint8_t kRebootProbe = 161;
inline constexpr std::uint8_t kQueryRunMode = 164;
inline constexpr std::uint8_t kBlankCheckRegion = 170;
// The block write: region code, address (4 bytes), count (2 bytes), then the
// bytes; one scrambled reply byte, 0 when written. A block longer than a
// probe packet holds goes in several writes.
inline constexpr std::uint8_t kWriteRegionBytes = 171;
inline constexpr std::uint8_t kEraseRegion = 172;
inline constexpr std::uint8_t kBeginRegionSession = 173;
inline constexpr std::uint8_t kEndRegionSession = 174;
inline constexpr std::uint8_t kSessionKey = 170;
// Run modes answered to 164: 5 for logic type 1, 6 for logic type 2.
inline constexpr std::uint8_t kRunModeMaxIIVariant = 5;
inline constexpr std::uint8_t kRunModeMax10 = 6;
// The bytes of one write around its data: escape, sub-command, word, code, address, count.
inline constexpr std::size_t kRegionWriteOverhead = 2 + 4 + 1 + 4 + 2;
inline constexpr std::size_t kMaxRegionWriteBytes = 1024;

static_assert(substitute_back(substitute(0xA5)) == 0xA5);

}  // namespace kv::probe::scrambled_channel
