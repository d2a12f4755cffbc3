// Object files loaded through the load front end, fed byte by byte through
// the data-storage exports and streamed back, against the binary objcopy
// and srec_cat make of the same files; and the table-key search in an
// algorithm file's code image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "kv/prog/image_storage.h"
#include "kv/prog/object_image.h"
#include "kv/prog/object_image_storage.h"
#include "kv/prog/session_state.h"
#include "kv/prog/table_key_search.h"
#include "kvfw/firmware.h"
#include "load_fixture.h"

extern "C" {
void prog_clear_object_info();
void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t value);
void prog_done_adding_bytes_to_storage();
}

namespace kv::prog {
namespace {

using load::testing::Bytes;

// A helper here that uses ASSERT returns only from itself, so each test wraps feed_through_exports
// in ASSERT_NO_FATAL_FAILURE to stop as well. The helpers that read the image share its one stream
// position, and each rewinds before it reads.
class ImageFilesTest : public load::testing::LoadFixture {
 protected:
  // The file's bytes as the front end loads them, handed to the exports in
  // the order of the file's records.
  void feed_through_exports(const std::string& path) {
    ASSERT_TRUE(load::load_file_data(path, load::load_type::Load_object)) << output_text();
    prog_clear_object_info();
    std::uint32_t start = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
    // The record cursor must be at the start before the loop; next_object_record then fills start,
    // length and data until it returns false.
    dbinfo::rewind_object_records();
    while (dbinfo::next_object_record(start, length, data)) {
      for (std::uint16_t i = 0; i < length; ++i) prog_add_byte_to_data_storage(start + i, data[i]);
    }
    // This comes after the last byte of the last record, since a block can still be open until the
    // storage is told that no more bytes follow.
    prog_done_adding_bytes_to_storage();
    // The bytes now live in the image store, so the front end's own records can go; the checks
    // that follow read the store alone.
    dbinfo::clear_object_records();
  }

  // The stream laid out from its first address on, holes as 0; the
  // addresses must ascend.
  static Bytes streamed_binary() {
    Bytes binary;
    ObjectImage& image = prog::object_image();
    image.rewind();
    std::uint32_t address = 0;
    std::uint8_t value = 0;
    std::uint32_t first = 0;
    // Starting at -1 in 64 bits lets a first byte at address 0 pass the ascending check, and keeps
    // addresses from 0x80000000 up positive.
    std::int64_t previous = -1;
    while (image.next_byte(address, value)) {
      EXPECT_GT(static_cast<std::int64_t>(address), previous);
      previous = address;
      if (binary.empty()) first = address;
      // The resize fills holes with zeros: bytes at 0x1000 and 0x1003 give a size of 4 with zeros
      // at indexes 1 and 2. The subtraction is unsigned, so an address below the first would wrap
      // to a huge size, which is why the order matters.
      binary.resize(address - first + 1);
      binary[address - first] = value;
    }
    return binary;
  }

  // The image must already hold the file, because its first address becomes the negative offset.
  // srec_cat writes a binary from address 0 on, so without the offset the result would begin with
  // padding up to the load address. An empty format leaves srec_cat at its default input, Motorola
  // S-records.
  Bytes srec_cat_binary(const std::string& path, const char* format) const {
    const std::string binary = files.file("oracle.bin");
    const std::string command = std::string(KV_SREC_CAT) + " " + path + " " + format + " -offset -" +
                                std::to_string(first_address()) + " -o " + binary + " -binary";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return load::testing::file_bytes(binary);
  }

  // Rewinds and takes one byte, so the stream is left at the second byte and a caller must rewind
  // before reading from the start. On an empty image the result is 0xFFFFFFFF, the address
  // next_byte gives at the end.
  static std::uint32_t first_address() {
    prog::object_image().rewind();
    std::uint32_t address = 0;
    std::uint8_t value = 0;
    prog::object_image().next_byte(address, value);
    return address;
  }

  ScopedImageStorage storage{object_image_storage()};
};

TEST_F(ImageFilesTest, TheFirmwareStreamsBackAsObjcopyAndSrecCatWriteIt) {
  const Bytes objcopy_binary = load::testing::file_bytes(KVFW_M4_BIN);
  ASSERT_FALSE(objcopy_binary.empty());
  // The three files hold the same firmware in different formats, so one objcopy binary serves for
  // all of them. Each feed clears the image first, so nothing of the previous format is left in
  // the comparison.
  for (const char* path : {KVFW_M4_SREC, KVFW_M4_HEX, KVFW_M4_ELF}) {
    SCOPED_TRACE(path);
    ASSERT_NO_FATAL_FAILURE(feed_through_exports(path));
    EXPECT_TRUE(object_data_present());
    EXPECT_FALSE(prog::object_image().store_failed());
    EXPECT_EQ(streamed_binary(), objcopy_binary);
    if (!std::string(path).ends_with(".elf")) {
      // The two arguments may be evaluated in either order; both move the shared stream position,
      // but each rewinds for itself, so the order does not matter. The ELF file is compared with
      // objcopy's binary only.
      EXPECT_EQ(streamed_binary(),
                srec_cat_binary(path, std::string(path).ends_with(".hex") ? "-intel" : ""));
    }
  }
  prog_clear_object_info();
  EXPECT_FALSE(object_data_present());
  EXPECT_TRUE(streamed_binary().empty());
}

TEST_F(ImageFilesTest, AMoveShowsInTheStreamOfAFile) {
  ASSERT_NO_FATAL_FAILURE(feed_through_exports(KVFW_M4_SREC));
  // Taken before the move table is set, because moves apply while the stream is read and would
  // change the addresses here.
  const Bytes unmoved = streamed_binary();
  const std::uint32_t first = first_address();
  // The end of the range is inclusive: these are the first 256 bytes, sent to 0x20000000 through
  // 0x200000FF.
  prog::object_image().set_move_table({{first, first + 0xFF, 0x20000000}});
  prog::object_image().rewind();
  std::uint32_t address = 0;
  std::uint8_t value = 0;
  ASSERT_TRUE(prog::object_image().next_byte(address, value));
  EXPECT_EQ(address, 0x20000000u);
  EXPECT_EQ(value, unmoved[0]);
  // One byte has been read already. The next 255 calls finish the moved range and the last of the
  // 256 reads the first byte beyond it, which keeps its own address, first + 0x100.
  for (int i = 0; i < 0x100; ++i) prog::object_image().next_byte(address, value);
  EXPECT_EQ(address, first + 0x100);
}

struct KeyCase {
  const char* what;
  // Load address and data of each record, written to the file in this order.
  std::vector<std::pair<std::uint32_t, Bytes>> records;
  std::int32_t after;  // 0: not found
};
// Lets a failing case print its name instead of a dump of its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

const Bytes kKey(kTableKey.begin(), kTableKey.end());

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TableKeyTest : public load::testing::LoadFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TableKeyTest, TheHeaderFollowsTheFirstKey) {
  const KeyCase& c = GetParam();
  // An image stored before the search is still the image after it.
  ScopedImageStorage storage(object_image_storage());
  // A marker byte that is in none of the algorithm files; the end of the test expects it to be the
  // whole image still.
  prog_add_byte_to_data_storage(0x500, 0x42);
  prog_done_adding_bytes_to_storage();

  std::vector<std::string> records;
  for (const auto& [address, data] : c.records) records.push_back(load::testing::srecord(3, address, data));
  // An S7 record ends a file of S3 records: count 05, start address 0, and checksum FA, the
  // complement of 05.
  records.push_back("S70500000000FA");
  const std::string path = write("algo.s19", load::testing::lines(records));
  // Starting from -1 shows that a failed search writes 0 itself and does not just leave the
  // variable alone.
  std::int32_t address = -1;
  EXPECT_EQ(find_marker_in_image(path, {}, address), c.after != 0);
  EXPECT_EQ(address, c.after);

  prog::object_image().rewind();
  std::uint32_t at = 0;
  std::uint8_t value = 0;
  ASSERT_TRUE(prog::object_image().next_byte(at, value));
  EXPECT_EQ(at, 0x500u);
  EXPECT_FALSE(prog::object_image().next_byte(at, value));
}

// The expected address is that of the byte after the key, which is 8 bytes long. In "twice" the
// first key starts at 0x1001, so the answer is 0x1009 and the second key is ignored. In "after a
// partial key" three bytes come first, so 0x1003 + 8 = 0x100B; the search must start afresh after
// a false start. Adjoining records count as one run of bytes, but a gap in the addresses breaks a
// match.
INSTANTIATE_TEST_SUITE_P(
    Keys, TableKeyTest,
    ::testing::Values(KeyCase{"at the start", {{0x1000, cat({kKey, {0, 1}})}}, 0x1008},
                      KeyCase{"twice", {{0x1000, cat({{9}, kKey, {1}, kKey})}}, 0x1009},
                      KeyCase{"after a repeated first byte", {{0x1000, cat({{0x33}, kKey})}}, 0x1009},
                      KeyCase{"after a partial key", {{0x1000, cat({{0x33, 0x7B, 0x2E}, kKey})}}, 0x100B},
                      KeyCase{"across two adjoining records",
                              {{0x2000, Bytes(kKey.begin(), kKey.begin() + 3)},
                               {0x2003, Bytes(kKey.begin() + 3, kKey.end())}},
                              0x2008},
                      KeyCase{"split by an address gap",
                              {{0x2000, Bytes(kKey.begin(), kKey.begin() + 3)},
                               {0x3000, Bytes(kKey.begin() + 3, kKey.end())}},
                              0},
                      KeyCase{"missing its last byte", {{0x1000, Bytes(kKey.begin(), kKey.end() - 1)}}, 0}));

TEST_F(ImageFilesTest, AnAlgorithmFileThatDoesNotLoadHasNoKey) {
  std::int32_t address = -1;
  EXPECT_FALSE(find_marker_in_image(files.file("absent.s19"), {}, address));
  EXPECT_EQ(address, 0);
  // The record has a well-formed type, count and address, but its 16 data bytes are written with
  // G, which is no hexadecimal digit.
  const std::string damaged = write("damaged.s19", "S1130000" + std::string(32, 'G') + "00\n");
  address = -1;
  EXPECT_FALSE(find_marker_in_image(damaged, {}, address));
  EXPECT_EQ(address, 0);
}

TEST_F(ImageFilesTest, TheKeyIsSoughtAtTheMovedAddresses) {
  const std::string path =
      write("algo.s19", load::testing::lines({load::testing::srecord(3, 0x100, kKey), "S70500000000FA"}));
  std::int32_t address = 0;
  // The key is stored at 0x100 and the move takes that to 0x20000000, so the byte after its 8
  // bytes is at 0x20000008, not 0x108.
  ASSERT_TRUE(find_marker_in_image(path, {{0x100, 0x1FF, 0x20000000}}, address));
  EXPECT_EQ(address, 0x20000008);
}

}  // namespace
}  // namespace kv::prog
