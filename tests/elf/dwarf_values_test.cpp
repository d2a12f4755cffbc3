// The file image's range tests and the value readers over it: fixed sizes
// in both byte orders, offsets and initial lengths of both DWARF formats,
// LEB128 numbers, strings, and the byte-order helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kv/elf/byte_order.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_file_image.h"
#include "kv/testing/temp_dir.h"

namespace kv::elf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every test works on one image member over one temporary file, so each image_of call replaces the
// bytes and the byte order that an earlier call set up.
class ValueReaders : public ::testing::Test {
 protected:
  // The reference is to the same object on every call: in a test that holds both `little` and
  // `big`, the first name also sees the second file's bytes from then on.
  ElfFileImage& image_of(const Bytes& bytes, ByteOrder order = ByteOrder::little) {
    const std::string path = files.file("image");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it. A named stream could still hold the bytes in its buffer.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(image.load(path));
    image.set_byte_order(order);
    return image;
  }

  kv::testing::TempDir files;
  ElfFileImage image;
};

// The message of the range test a call fails, or "" when it passes.
template <typename Call>
std::string refusal_of(Call call) {
  // Only ElfRangeError is turned into text. Another exception type leaves the call and fails the
  // test, so it can't be mistaken for a refusal.
  try {
    call();
  } catch (const ElfRangeError& e) {
    EXPECT_STREQ(e.what(), "Elf Load Error...");
    return e.message();
  }
  return "";
}

// The number tells which check refused. As the tests below show, 1 is a read past the end, 2 a
// negative count, 3 a read with nothing loaded, 4 a seek to or past the end, and 5 a negative
// seek.
std::string range_message(int test) {
  return "Error Loading Elf/Dware : Object Data Out of Range " + std::to_string(test) + ".";
}

TEST_F(ValueReaders, FixedSizesFollowTheFilesByteOrder) {
  // Read from the start, 78 56 34 12 is 0x12345678 in little order and 0x78563412 in big order. No
  // byte value repeats, so a misplaced byte changes the result.
  const Bytes bytes = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
  ElfFileImage& little = image_of(bytes);
  EXPECT_EQ(read_u32(little), 0x12345678u);
  little.rewind();
  EXPECT_EQ(read_u16(little), 0x5678u);
  little.rewind();
  EXPECT_EQ(read_u64(little), 0x9ABCDEF012345678u);
  EXPECT_EQ(little.position(), 8);

  ElfFileImage& big = image_of(bytes, ByteOrder::big);
  EXPECT_EQ(read_u32(big), 0x78563412u);
  big.rewind();
  EXPECT_EQ(read_u16(big), 0x7856u);
  big.rewind();
  EXPECT_EQ(read_u64(big), 0x78563412F0DEBC9Au);
  big.rewind();
  EXPECT_EQ(read_u8(big), 0x78u) << "a byte has no order";
}

TEST_F(ValueReaders, SizedValuesReadOneTwoFourOrEightBytesAndNothingElse) {
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  ElfFileImage& file = image_of(bytes, ByteOrder::big);
  struct Case {
    std::uint32_t size;
    std::uint64_t value;
    std::int32_t position_after;
  };
  // Sizes 3, 0 and 16 yield 0 and leave the position at 0. Size 16 is larger than the whole file,
  // yet it must not raise a range error, because nothing is read for it.
  for (const Case& c : {Case{1, 0x01, 1}, Case{2, 0x0102, 2}, Case{4, 0x01020304, 4},
                        Case{8, 0x0102030405060708, 8}, Case{3, 0, 0}, Case{0, 0, 0}, Case{16, 0, 0}}) {
    SCOPED_TRACE(c.size);
    file.rewind();
    EXPECT_EQ(read_sized_value(file, c.size), c.value);
    EXPECT_EQ(file.position(), c.position_after);
  }
}

TEST_F(ValueReaders, OffsetsAndInitialLengthsOfBothDwarfFormats) {
  ElfFileImage& file = image_of({0x10, 0x20, 0x30, 0x40, 0x00, 0x00, 0x00, 0x01});
  EXPECT_EQ(read_offset(file, false), 0x40302010u);
  file.rewind();
  // The eight bytes hold 0x0100000040302010. The upper half is dropped from the result, but all
  // eight bytes are consumed, so the next read starts behind the field.
  EXPECT_EQ(read_offset(file, true), 0x40302010u) << "cut to its low 32 bits";
  EXPECT_EQ(file.position(), 8);

  // Starts as true so that the check for false proves the reader stores the flag for the 32-bit
  // format too.
  bool dwarf64 = true;
  file.rewind();
  EXPECT_EQ(read_initial_length(file, dwarf64), 0x40302010u);
  EXPECT_FALSE(dwarf64);
  EXPECT_EQ(file.position(), 4);

  // Four FF bytes announce a 64-bit length in the next eight. Here that is 0x0000000211223344, cut
  // to 0x11223344, and the position ends at 4 + 8 = 12.
  ElfFileImage& wide = image_of({0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x02, 0x00, 0x00, 0x00});
  EXPECT_EQ(read_initial_length(wide, dwarf64), 0x11223344u);
  EXPECT_TRUE(dwarf64);
  EXPECT_EQ(wide.position(), 12);

  // In big order the low half comes last: 0x0000000100000100 is cut to 0x100. Taking the first
  // four bytes after the escape would give 1 instead.
  ElfFileImage& wide_big =
      image_of({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00}, ByteOrder::big);
  EXPECT_EQ(read_initial_length(wide_big, dwarf64), 0x100u);
  EXPECT_TRUE(dwarf64);
}

// One signed field serves both suites. The unsigned maximum, 2^64 - 1, is stored as -1 and regains
// its value through the cast to uint64_t in the unsigned test.
struct Leb {
  Bytes bytes;
  std::int64_t value;
};
// GoogleTest finds this overload through the argument's namespace. Without it, a parameter would
// be shown as a dump of the struct's raw bytes.
void PrintTo(const Leb& c, std::ostream* out) { *out << c.value << " in " << c.bytes.size() << " bytes"; }

class Uleb128 : public ValueReaders, public ::testing::WithParamInterface<Leb> {};
class Sleb128 : public ValueReaders, public ::testing::WithParamInterface<Leb> {};

// Each byte gives seven bits, lowest group first, and a set top bit means that another follows.
// For E5 8E 26 that is 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 = 624485, with a
// count of 3.
TEST_P(Uleb128, DecodesTheValueAndCountsItsBytes) {
  const Leb& c = GetParam();
  Bytes bytes = c.bytes;
  bytes.push_back(0xAA);  // what follows stays unread
  ElfFileImage& file = image_of(bytes);
  std::uint32_t count = 0;
  EXPECT_EQ(read_uleb128_counted(file, count), static_cast<std::uint64_t>(c.value));
  EXPECT_EQ(count, c.bytes.size());
  EXPECT_EQ(read_u8(file), 0xAA);
  file.rewind();
  EXPECT_EQ(read_uleb128(file), static_cast<std::uint64_t>(c.value));
}

// Bit 6 of the last byte is the sign. For 80 7F the groups give 127 << 7 = 16256, and as bit 6 is
// set, 2^14 is subtracted, leaving -128.
TEST_P(Sleb128, DecodesTheValueSignExtendedAndCountsItsBytes) {
  const Leb& c = GetParam();
  ElfFileImage& file = image_of(c.bytes);
  std::uint32_t count = 0;
  EXPECT_EQ(read_sleb128_counted(file, count), c.value);
  EXPECT_EQ(count, c.bytes.size());
  file.rewind();
  EXPECT_EQ(read_sleb128(file), c.value);
}

// The examples of the DWARF standard, the long forms the 64-bit values need,
// and encodings padded with groups of zeros.
INSTANTIATE_TEST_SUITE_P(
    Examples, Uleb128,
    ::testing::Values(Leb{{0x00}, 0}, Leb{{0x02}, 2}, Leb{{0x7F}, 127}, Leb{{0x80, 0x01}, 128},
                      Leb{{0x81, 0x01}, 129}, Leb{{0x82, 0x01}, 130}, Leb{{0xB9, 0x64}, 12857},
                      Leb{{0xE5, 0x8E, 0x26}, 624485}, Leb{{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF},
                      Leb{{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, std::int64_t{1} << 35},
                      Leb{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, -1},
                      Leb{{0x80, 0x80, 0x80, 0x00}, 0}, Leb{{0x85, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 5}));

// 127 needs the two bytes FF 00, because 7F alone has its sign bit set and means -1. In the
// ten-byte forms the last group lands at bit 63, so only its lowest bit fits into the result.
INSTANTIATE_TEST_SUITE_P(
    Examples, Sleb128,
    ::testing::Values(Leb{{0x00}, 0}, Leb{{0x02}, 2}, Leb{{0x7E}, -2}, Leb{{0xFF, 0x00}, 127},
                      Leb{{0x81, 0x7F}, -127}, Leb{{0x80, 0x01}, 128}, Leb{{0x80, 0x7F}, -128},
                      Leb{{0x81, 0x01}, 129}, Leb{{0xFF, 0x7E}, -129}, Leb{{0x7F}, -1},
                      Leb{{0x80, 0x80, 0x80, 0x80, 0x78}, -(std::int64_t{1} << 31)},
                      Leb{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, -1},
                      Leb{{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, INT64_MIN}));

// "abc" and its zero take four bytes, the empty string just the zero at offset 4, and the long
// text the remaining 1001. The position therefore ends at 1006, the file's size.
TEST_F(ValueReaders, StringsEndAtTheirZeroByteWhateverTheirLength) {
  Bytes bytes = {'a', 'b', 'c', 0, 0};
  const std::string long_text(1000, 'x');
  bytes.insert(bytes.end(), long_text.begin(), long_text.end());
  bytes.push_back(0);
  ElfFileImage& file = image_of(bytes);
  EXPECT_EQ(read_string(file), "abc");
  EXPECT_EQ(file.position(), 4);
  EXPECT_EQ(read_string(file), "");
  EXPECT_EQ(read_string(file), long_text);
  EXPECT_EQ(file.position(), file.size());
}

TEST_F(ValueReaders, EveryReadPastTheEndIsRefusedWithTheRangeMessage) {
  // No byte is zero and each has its top bit set, so from any start neither a string nor a LEB128
  // number finds its end within the six bytes.
  ElfFileImage& file = image_of({0x81, 0x82, 0xFF, 0xFF, 0xFF, 0xFF});
  struct Case {
    const char* what;
    std::int32_t start;
    void (*read)(ElfFileImage&);
  };
  for (const Case& c : {
           // Bytes 5 and 6 are wanted, but 5 is the last one: the read would end at 7 in a file of
           // 6.
           Case{"u16 over the last byte", 5, [](ElfFileImage& f) { read_u16(f); }},
           Case{"u32", 4, [](ElfFileImage& f) { read_u32(f); }},
           Case{"u64", 0, [](ElfFileImage& f) { read_u64(f); }},
           Case{"u8 at the end", 6, [](ElfFileImage& f) { read_u8(f); }},
           Case{"a LEB128 number that never ends", 0, [](ElfFileImage& f) { read_uleb128(f); }},
           Case{"a string without its zero", 2, [](ElfFileImage& f) { read_string(f); }},
           Case{"the 8-byte length after the escape", 2,
                [](ElfFileImage& f) {
                  bool dwarf64 = false;
                  read_initial_length(f, dwarf64);
                }},
       }) {
    SCOPED_TRACE(c.what);
    file.rewind();
    // The start is reached with take because seek refuses the end of the file, and the u8 case has
    // to begin exactly there, at 6.
    if (c.start > 0) {
      file.take(c.start);
    }
    EXPECT_EQ(refusal_of([&] { c.read(file); }), range_message(1));
  }
}

TEST_F(ValueReaders, TheRangeTestsRunInTheirOrderAndAReadMayEndAtTheEnd) {
  ElfFileImage& file = image_of(Bytes(16, 0x5A));
  EXPECT_EQ(refusal_of([&] { file.take(16); }), "") << "a read that ends at the end of the file";
  file.rewind();
  EXPECT_EQ(refusal_of([&] { file.take(17); }), range_message(1));
  EXPECT_EQ(refusal_of([&] { file.take(-1); }), range_message(2));
  EXPECT_EQ(refusal_of([&] { file.seek(15); }), "");
  EXPECT_EQ(refusal_of([&] { file.seek(16); }), range_message(4)) << "the end itself is outside";
  // 2^40 has 32 zero low bits. If the offset were narrowed to 32 bits, it would become 0 and be
  // accepted.
  EXPECT_EQ(refusal_of([&] { file.seek(std::int64_t{1} << 40); }), range_message(4));
  EXPECT_EQ(refusal_of([&] { file.seek(-1); }), range_message(5));
  EXPECT_EQ(file.position(), 15) << "a refused seek leaves the position";

  // After free the position is -1 and the size 0, which decides the results below. Taking one byte
  // ends at 0, not past the end, so test 3 answers; taking two ends at 1, so test 1 does.
  file.free();
  EXPECT_FALSE(file.loaded());
  EXPECT_EQ(file.position(), -1);
  EXPECT_EQ(file.size(), 0);
  EXPECT_EQ(refusal_of([&] { file.take(1); }), range_message(3)) << "nothing loaded";
  EXPECT_EQ(refusal_of([&] { file.take(2); }), range_message(1)) << "the end test comes first";
  EXPECT_EQ(refusal_of([&] { file.seek(0); }), range_message(4));
}

// A failed load also discards the image loaded before it. An empty file is a successful load with
// position 0, whereas a failed one leaves -1.
TEST_F(ValueReaders, AFileThatCannotBeReadLeavesNothingLoaded) {
  image_of({1, 2, 3});
  EXPECT_FALSE(image.load(files.file("missing")));
  EXPECT_FALSE(image.loaded());
  EXPECT_EQ(image.position(), -1);
  EXPECT_TRUE(image.load(files.write_file("empty", "")));
  EXPECT_EQ(image.size(), 0);
  EXPECT_EQ(image.position(), 0);
}

TEST(ByteOrder, SwapsAndConversionsBetweenFileAndHost) {
  EXPECT_EQ(swap_bytes_16(0x1234), 0x3412);
  EXPECT_EQ(swap_bytes_32(0x12345678u), 0x78563412u);
  EXPECT_EQ(swap_bytes_64(0x0102030405060708u), 0x0807060504030201u);

  // These values are those of a little-endian host: little-endian file data passes unchanged and
  // big-endian data is swapped.
  EXPECT_EQ(file_to_host_32(ByteOrder::little, 0x12345678u), 0x12345678u);
  EXPECT_EQ(file_to_host_32(ByteOrder::big, 0x12345678u), 0x78563412u);
  EXPECT_EQ(file_to_host_16(ByteOrder::big, 0x1234), 0x3412);
  EXPECT_EQ(file_to_host_64(ByteOrder::big, 0x0102030405060708u), 0x0807060504030201u);

  // An operand assembled most significant byte first.
  EXPECT_EQ(host_to_file_32(ByteOrder::little, 0x12345678u), 0x78563412u);
  EXPECT_EQ(host_to_file_32(ByteOrder::big, 0x12345678u), 0x12345678u);
  EXPECT_EQ(host_to_file_16(ByteOrder::little, 0x1234), 0x3412);
  EXPECT_EQ(host_to_file_64(ByteOrder::little, 0x0102030405060708u), 0x0807060504030201u);
  // For a little-endian file the low half is swapped and the high half dropped, giving 0x3412. For
  // a big-endian file the whole word comes back, high half included.
  EXPECT_EQ(host_to_file_16_in_32(ByteOrder::little, 0xABCD1234u), 0x3412u);
  EXPECT_EQ(host_to_file_16_in_32(ByteOrder::big, 0xABCD1234u), 0xABCD1234u);
}

TEST(ByteOrder, AnOperandIsFetchedOnlyWhenAllItsBytesArePresent) {
  // Eight bytes from offset 1 just fit into the nine, and offset 2 is one short. The leading 0xEE
  // would show up in the result if the offset were ignored.
  const Bytes bytes = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(fetch_u64_file_order(ByteOrder::little, bytes, 1), 0x0807060504030201u);
  EXPECT_EQ(fetch_u64_file_order(ByteOrder::big, bytes, 1), 0x0102030405060708u);
  EXPECT_EQ(fetch_u64_file_order(ByteOrder::little, bytes, 2), std::nullopt);
  EXPECT_EQ(fetch_u64_file_order(ByteOrder::little, bytes, 100), std::nullopt);
  EXPECT_EQ(fetch_u64_file_order(ByteOrder::little, {}, 0), std::nullopt);
}

}  // namespace
}  // namespace kv::elf
