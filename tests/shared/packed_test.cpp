/*
 * Checks at compile time that packed records have no padding, and at run time that the byte-order
 * helpers read and write both orders.
 */
#include "kv/packed.h"

#include <gtest/gtest.h>

namespace {

struct KV_PACKED WatchEntry {
  std::uint32_t start;
  std::uint32_t end;
  std::uint8_t kind;
};
KV_CHECK_RECORD(WatchEntry, 9);
KV_CHECK_OFFSET(WatchEntry, end, 4);
KV_CHECK_OFFSET(WatchEntry, kind, 8);

// The odd first byte makes padding visible: packed, the record takes 1 + 4 + 2 = 7 bytes with
// value at offset 1.
struct KV_PACKED Mixed {
  std::uint8_t flag;
  std::uint32_t value;
  std::uint16_t tail;
};
KV_CHECK_RECORD(Mixed, 7);
KV_CHECK_OFFSET(Mixed, value, 1);
KV_CHECK_OFFSET(Mixed, tail, 5);

TEST(ByteOrder, ReadsAndWritesBothOrders) {
  std::uint8_t b[4];
  kv::write_be32(b, 0x12345678);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[3], 0x78);
  EXPECT_EQ(kv::read_be32(b), 0x12345678u);
  // The bytes 12 34 56 78 are read from the other end.
  EXPECT_EQ(kv::read_le32(b), 0x78563412u);
  kv::write_le16(b, 0xAA55);
  EXPECT_EQ(b[0], 0x55);
  EXPECT_EQ(kv::read_le16(b), 0xAA55);
  EXPECT_EQ(kv::read_be16(b), 0x55AA);
  kv::write_be16(b, 0x0102);
  EXPECT_EQ(kv::read_be16(b), 0x0102);
  kv::write_le32(b, 0xCAFEBABE);
  EXPECT_EQ(kv::read_le32(b), 0xCAFEBABEu);
}

}  // namespace
