// The checksums against zlib (CRC-32), values of python3-crcmod and a
// bit-at-a-time reference (CRC-8).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "kv/usb/usb_crc.h"

namespace kvtest {
namespace {

using kv::usb::update_crc32;
using kv::usb::update_crc8;

// Polynomial division one bit at a time, most significant bit first.
std::uint8_t crc8_bitwise(const std::vector<std::uint8_t>& data, std::uint8_t crc) {
  // The register carries over from byte to byte, so the start value acts as the result of any data
  // before this block.
  for (std::uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      // The bit about to leave the register is combined with the next data bit. From a register of
      // 0, the byte 0x01 gives seven plain shifts and then a set bit, so the result is 0x07.
      const bool top = ((crc >> 7) ^ (byte >> bit)) & 1;
      crc = static_cast<std::uint8_t>(crc << 1);
      // 0x07 is the polynomial 0x107 without its top bit, which the shift has already dropped.
      if (top) crc ^= 0x07;
    }
  }
  return crc;
}

std::vector<std::uint8_t> random_block(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> block(n);
  // Each draw is wider than a byte, and the cast keeps its low eight bits.
  for (auto& b : block) b = static_cast<std::uint8_t>(rng());
  return block;
}

// An array of characters, not a string literal, so sizeof is 9 with no terminator included.
const std::uint8_t kCheckText[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(UsbCrc, CheckValuesOfTheStandardText) {
  std::uint8_t crc8 = 0;
  update_crc8(kCheckText, sizeof kCheckText, crc8);
  EXPECT_EQ(crc8, 0xF4);
  // update_crc32 neither sets the start value nor inverts the result: the caller begins with all
  // ones and complements at the end.
  std::uint32_t crc32 = 0xFFFFFFFF;
  update_crc32(kCheckText, sizeof kCheckText, crc32);
  EXPECT_EQ(~crc32, 0xCBF43926u);
}

// The serial-line frames and the probe's update block both take this CRC-8.
TEST(UsbCrc, Crc8GivesCrcmodsValues) {
  std::vector<std::uint8_t> all_bytes(256);
  for (std::size_t i = 0; i < all_bytes.size(); ++i) all_bytes[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::uint8_t> check_text(std::begin(kCheckText), std::end(kCheckText));
  const std::vector<std::uint8_t> frame_body{2, 0x28, 0, 0, 0x10, 0, 0, 0, 2, 0};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::uint8_t start;
    std::uint8_t expected;  // crcmod.mkCrcFun(0x107, initCrc=start, rev=False, xorOut=0)
  };
  // A zero byte from start 0 leaves 0, so leading zeros go unnoticed there, while from 0x5A it
  // gives 0x81. 0xFF from 0xFF cancels to 0, and empty data returns the start unchanged.
  const Case cases[] = {
      {"check text", check_text, 0x00, 0xF4},      {"check text", check_text, 0xFF, 0xFB},
      {"check text", check_text, 0x5A, 0x58},      {"nothing", {}, 0x5A, 0x5A},
      {"one zero byte", {0x00}, 0x00, 0x00},       {"one zero byte", {0x00}, 0x5A, 0x81},
      {"one 0xFF byte", {0xFF}, 0x00, 0xF3},       {"one 0xFF byte", {0xFF}, 0xFF, 0x00},
      {"frame body", frame_body, 0x00, 0xA8},      {"frame body", frame_body, 0xFF, 0x85},
      {"every byte value", all_bytes, 0x00, 0x14}, {"every byte value", all_bytes, 0x5A, 0x9A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.start));
    std::uint8_t crc = c.start;
    // The length parameter is 16 bits wide, so one call covers at most 65535 bytes; the longest
    // block here has 256.
    update_crc8(c.data.data(), static_cast<std::uint16_t>(c.data.size()), crc);
    EXPECT_EQ(crc, c.expected);
  }
}

TEST(UsbCrc, Crc32MatchesZlibInOneGoAndInPieces) {
  // A fixed seed makes the blocks the same on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{4097}}) {
    SCOPED_TRACE(n);
    const std::vector<std::uint8_t> block = random_block(rng, n);
    // zlib does the inversions itself, hence the comparison with the complement of our register.
    const uLong expected = ::crc32(::crc32(0L, Z_NULL, 0), block.data(), static_cast<uInt>(n));
    std::uint32_t whole = 0xFFFFFFFF;
    update_crc32(block.data(), n, whole);
    EXPECT_EQ(~whole, expected);
    std::uint32_t pieces = 0xFFFFFFFF;
    // An uneven split: 4097 becomes 1365 and 2732, and a single byte becomes an empty piece
    // followed by the whole.
    const std::size_t half = n / 3;
    update_crc32(block.data(), half, pieces);
    update_crc32(block.data() + half, n - half, pieces);
    // Compares the raw registers, since a complement taken between the pieces would break the
    // chain.
    EXPECT_EQ(pieces, whole);
  }
}

TEST(UsbCrc, Crc8MatchesTheBitwiseReferenceFromAnyStart) {
  std::mt19937 rng(99);
  for (std::uint8_t start : {std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
    for (std::size_t n : {std::size_t{1}, std::size_t{17}, std::size_t{1000}}) {
      SCOPED_TRACE(std::to_string(start) + "/" + std::to_string(n));
      // The generator runs on between cases, so each length and start value gets fresh data.
      const std::vector<std::uint8_t> block = random_block(rng, n);
      std::uint8_t crc = start;
      update_crc8(block.data(), static_cast<std::uint16_t>(n), crc);
      EXPECT_EQ(crc, crc8_bitwise(block, start));
    }
  }
}

}  // namespace
}  // namespace kvtest
