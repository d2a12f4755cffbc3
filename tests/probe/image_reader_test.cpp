// The image reader against files of the tests' image writer: the banner and
// the two modes, the S-record lines and their refusals, the run packer and
// the byte cursor, and srec_cat's text read back byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_writer.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/probe/firmware_image.h"
#include "kv/probe/srecord_line.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kv::probe::ImageMode;

// One run of the loaded image. The defaulted equality compares address and bytes, so whole lists
// can be compared with EXPECT_EQ.
struct Block {
  std::uint32_t address = 0;
  Bytes bytes;
  bool operator==(const Block&) const = default;
};

// Lets gtest print a Block when a comparison fails. Only the length is shown, so two blocks that
// differ in content alone print the same. The switch back to std::dec keeps the byte count
// decimal.
std::ostream& operator<<(std::ostream& os, const Block& b) {
  return os << "{0x" << std::hex << b.address << std::dec << ", " << b.bytes.size() << " bytes}";
}

// Collects the whole loaded image through the record cursor. The rewind comes first, so it can be
// called again and still start at the first record.
std::vector<Block> object_list() {
  std::vector<Block> blocks;
  kv::probe::ObjectRun buffer{};
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  kv::dbinfo::rewind_object_records();
  // The buffer is reused by each call and only its first `length` bytes belong to the record, so
  // exactly those are copied out.
  while (kv::dbinfo::next_object_record(address, length, buffer))
    blocks.push_back({address, Bytes(buffer.begin(), buffer.begin() + length)});
  return blocks;
}

// Bytes that count up from `first` and wrap after 0xFF: counting(300, 7) reaches 0 again at index
// 249.
Bytes counting(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// Ends every line, the last one too, with a line feed but adds no termination record, so a test
// can supply its own ending or leave it out.
std::string unterminated_lines(std::initializer_list<std::string> text) {
  std::string out;
  for (const std::string& line : text) out += line + "\n";
  return out;
}

// A whole image: the lines, then the termination record.
std::string lines(std::initializer_list<std::string> text) { return kvimage::terminated(unterminated_lines(text)); }

// The declaration order matters: `path` is built from `dir`, which must exist before it. The
// members are public because a free function further down uses load_text and path.
class ImageReaderTest : public ::testing::Test {
 public:
  // Writes `text` to the one image path, replacing what was there, and returns the reader's
  // verdict. The writing and reading modes are separate so that a file can also be read in the
  // wrong mode.
  bool load_text(const std::string& text, kvimage::Mode written = kvimage::Mode::plain,
                 ImageMode read = ImageMode::plain) {
    EXPECT_TRUE(kvimage::write_image(path, text, written));
    return kv::probe::load_image_file(path, read);
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string path = dir.path() + "/image.916";
};

TEST_F(ImageReaderTest, DataLinesBecomeRunsAndOtherLinesAreSkipped) {
  const Bytes sixteen = counting(16);
  const std::string s1 = kvimage::srecord(1, 0x0000, sixteen);
  const std::string s1_next = kvimage::srecord(1, 0x0010, counting(16, 0x10));
  const std::string s2 = kvimage::srecord(2, 0x123456, Bytes{0xDE, 0xAD, 0xBE});
  const std::string s3 = kvimage::srecord(3, 0x80000000, Bytes{1, 2, 3, 4});
  std::string lower = s2;
  // This lowers the leading S as well. The next statement restores it, so only the digits are
  // lower case in this case.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  lower[0] = 'S';
  struct Case {
    const char* name;
    std::string text;
    std::vector<Block> blocks;
  };
  // The S3 line stands before the S2 line in its case, yet the S2 block is expected first: records
  // come out in address order, not file order. Lines at 0x0000 and 0x0010 with 16 bytes each
  // touch, so they become one run of 32. The S5 line says 1, which matches the single data line
  // beside it.
  const std::vector<Case> cases{
      {"one S1 line: count 0x13, 16 bytes", lines({s1}), {{0, sixteen}}},
      {"the next line extends the run", lines({s1, s1_next}), {{0, counting(32)}}},
      {"S2 and S3 addresses", lines({s3, s2}), {{0x123456, {0xDE, 0xAD, 0xBE}}, {0x80000000, {1, 2, 3, 4}}}},
      {"letter digits, record type included",
       lines({kvimage::with_letter_digits(s2)}),
       {{0x123456, {0xDE, 0xAD, 0xBE}}}},
      {"lower-case digits", lines({lower}), {{0x123456, {0xDE, 0xAD, 0xBE}}}},
      {"header, count, start and other lines skipped",
       lines({"S00600004844521B", s1, "S5030001FB", "", "garbage", "S"}),
       {{0, sixteen}}},
      {"carriage returns and a last line without line feed",
       s1 + "\r\n" + s1_next + "\r\n" + kvimage::termination_line(),
       {{0, counting(32)}}},
      {"blanks after the checksum", lines({s1 + "  "}), {{0, sixteen}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT ends the test at the first case that does not load, because the block list would then
    // say nothing about the text.
    ASSERT_TRUE(load_text(c.text)) << kv::probe::last_image_error();
    EXPECT_EQ(object_list(), c.blocks);
  }
}

// Each case puts one faulty line between two good ones and expects a refusal that names the line
// and the kind of fault.
TEST_F(ImageReaderTest, AnInvalidLineRefusesTheWholeImage) {
  const std::string good = kvimage::srecord(2, 0x0F8000, counting(8));
  // Takes the line by value, so `good`, `s1` and `s3` stay intact for the other cases.
  auto with = [](std::string line, std::size_t position, char c) {
    line[position] = c;
    return line;
  };
  const std::string s3 = kvimage::srecord(3, 0x000F8000, counting(4));
  const std::string s1 = kvimage::srecord(1, 0x1234, counting(4));
  // Changes the last checksum digit to a different valid digit, so the sum is wrong but the line
  // still parses. Here the bytes add up to 0xB7, the checksum is 48, and it becomes 40.
  std::string checksum = good;
  checksum.back() = checksum.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string line;
    const char* error;
  };
  // In an S2 line the count is at positions 2 and 3, the address at 4 to 9 and the data from 10,
  // which is why 'X' at 6 is an address fault and 'Z' at 12 a data fault. S2030F80 has a count of
  // 3, but three address bytes and a checksum need at least 4. Three bytes at 0xFFFFFFFE would end
  // at 0x100000000, one past the last 32-bit address.
  const std::vector<Case> cases{
      {"S2 address with a character outside the digits", with(good, 6, 'X'), "address"},
      {"S3 address with a character outside the digits", with(s3, 10, 'X'), "address"},
      {"S1 address", with(s1, 4, 'Q'), "address"},
      {"a data digit", with(good, 12, 'Z'), "data"},
      {"a count digit", with(good, 2, 'Q'), "count"},
      {"a count too small for its address", "S2030F80", "count"},
      {"one bad record checksum", checksum, "checksum"},
      {"a line shorter than its count", good.substr(0, good.size() - 4), "length"},
      {"text after the checksum", good + "00", "length"},
      {"data beyond the 32-bit address space", kvimage::srecord(3, 0xFFFFFFFE, counting(3)), "address"},
      {"no record type digit", "SX0300FC", "type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good image is loaded first, so the empty list checked below also shows that a refused load
    // drops the image before it.
    ASSERT_TRUE(load_text(lines({good})));
    EXPECT_FALSE(load_text(lines({good, c.line, good})));
    EXPECT_TRUE(object_list().empty()) << "nothing of the image is kept, nor of the one before";
    // Lines are numbered from 1, and the faulty line follows one good line.
    EXPECT_NE(kv::probe::last_image_error().find("line 2"), std::string::npos)
        << kv::probe::last_image_error();
    EXPECT_NE(kv::probe::last_image_error().find(c.error), std::string::npos)
        << kv::probe::last_image_error();
  }
}

TEST_F(ImageReaderTest, AnImageIsWholeOnlyWhenItEndsInATerminationRecordAndItsCountMatches) {
  const std::string s2 = kvimage::srecord(2, 0x0F8000, counting(8));
  const std::string s2_next = kvimage::srecord(2, 0x0F8008, counting(8, 8));
  // The line ends in FB, the complement of its byte sum 04. Ending it in FC keeps it well formed
  // with a wrong checksum.
  std::string bad_termination = kvimage::termination_line();
  bad_termination.back() = 'C';
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: the image loads
  };
  // An S8 count covers three address bytes and the checksum, so 04 is right and 05 means a data
  // byte. The cut line S80400000 promises four bytes, eight digits, but has only five. The S5 and
  // S6 lines must give the number of data lines, which is 2 where both s2 and s2_next are present.
  const std::vector<Case> cases{
      {"S7 ends it", unterminated_lines({s2, "S70500000000FA"}), nullptr},
      {"S8 ends it", unterminated_lines({s2, "S804000000FB"}), nullptr},
      {"S9 ends it", unterminated_lines({s2, "S9030000FC"}), nullptr},
      {"blank lines after the termination record", unterminated_lines({s2, "S9030000FC", "", ""}), nullptr},
      {"S5 counting both data lines", lines({s2, s2_next, "S5030002FA"}), nullptr},
      {"S6 counting both data lines", lines({s2, s2_next, "S604000002F9"}), nullptr},
      {"no termination record", unterminated_lines({s2, s2_next}), "termination"},
      {"only a count record after the data", unterminated_lines({s2, "S5030001FB"}), "termination"},
      {"the file cut inside the termination record", unterminated_lines({s2}) + "S80400000", "length"},
      {"a termination record with a wrong checksum", unterminated_lines({s2, bad_termination}), "checksum"},
      {"a termination record that carries data", unterminated_lines({s2, "S80500000000FA"}), "count"},
      {"data after the termination record", unterminated_lines({s2, "S9030000FC", s2_next}),
       "after the termination"},
      {"two termination records", unterminated_lines({s2, "S9030000FC", "S9030000FC"}), "after the termination"},
      {"S5 counting one line of two", lines({s2, s2_next, "S5030001FB"}), "count record gives 1"},
      {"S5 counting three lines of two", lines({s2, s2_next, "S5030003F9"}), "count record gives 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs in both modes, with writer and reader in agreement, so the verdict depends on
    // the text alone.
    for (const auto& [written, read] : {std::pair{kvimage::Mode::plain, ImageMode::plain},
                                       std::pair{kvimage::Mode::firmware, ImageMode::firmware}}) {
      const bool loaded = load_text(c.text, written, read);
      if (!c.error) {
        EXPECT_TRUE(loaded) << kv::probe::last_image_error();
        // Goes on to the other mode, not to the next case.
        continue;
      }
      EXPECT_FALSE(loaded);
      EXPECT_TRUE(object_list().empty());
      EXPECT_NE(kv::probe::last_image_error().find(c.error), std::string::npos) << kv::probe::last_image_error();
    }
  }
}

TEST_F(ImageReaderTest, TheBannerIsCheckedInBothModesAndFirmwareModeSubstitutesFirst) {
  const std::string text = lines({kvimage::srecord(2, 0x0F8000, counting(32))});
  const std::vector<Block> image{{0x0F8000, counting(32)}};
  EXPECT_TRUE(load_text(text, kvimage::Mode::plain, ImageMode::plain));
  EXPECT_EQ(object_list(), image);
  EXPECT_TRUE(load_text(text, kvimage::Mode::firmware, ImageMode::firmware));
  EXPECT_EQ(object_list(), image);
  // Read in the other mode the text is no S-record text at all.
  EXPECT_TRUE(!load_text(text, kvimage::Mode::firmware, ImageMode::plain) || object_list().empty());
  // A wrong-mode read may be refused or may find no data lines; either outcome passes, as long as
  // no bytes are loaded.
  EXPECT_TRUE(!load_text(text, kvimage::Mode::plain, ImageMode::firmware) || object_list().empty());

  std::string header = kvimage::banner();
  // Turns the P of "Probe" into a small letter. The header keeps its 50 bytes, so the content of
  // the banner is the only thing wrong.
  header[8] = 'p';
  for (const ImageMode mode : {ImageMode::plain, ImageMode::firmware}) {
    // The text is written in the mode it will be read in, which leaves the banner as the only
    // reason for a refusal.
    const kvimage::Mode written = mode == ImageMode::plain ? kvimage::Mode::plain : kvimage::Mode::firmware;
    ASSERT_TRUE(kvimage::write_image(path, text, written, header));
    EXPECT_FALSE(kv::probe::load_image_file(path, mode));
    EXPECT_NE(kv::probe::last_image_error().find("banner"), std::string::npos);
  }
  // A header that is not empty is stored as given, and the empty text adds nothing, so the file is
  // just 20 bytes long.
  ASSERT_TRUE(kvimage::write_image(path, "", kvimage::Mode::plain, kvimage::banner().substr(0, 20)));
  EXPECT_FALSE(kv::probe::load_firmware_image(path)) << "shorter than the header";
  EXPECT_FALSE(kv::probe::load_firmware_image(dir.path())) << "a folder";
  EXPECT_FALSE(kv::probe::load_firmware_image(dir.path() + "/missing.916"));
  const std::string fifo = dir.path() + "/fifo.916";
  // A plain blocking open of a FIFO for reading waits until someone opens it for writing. No
  // writer exists here, so a reader that waited would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(kv::probe::load_firmware_image(fifo)) << "refused, and without waiting for a writer";
}

// Ten S3 lines of 30 bytes make 300 adjacent bytes. The run is split after 256, which falls 16
// bytes into the ninth line, so the second block starts at 0x20000100 with 44 bytes.
TEST_F(ImageReaderTest, RunsHoldAtMost256BytesAndTheCountersFollowThem) {
  const Bytes data = counting(300, 7);
  std::string text;
  // The step divides 300 exactly. subspan needs offset plus 30 to stay within the data, so another
  // size would need a shorter last piece.
  for (std::size_t offset = 0; offset < data.size(); offset += 30)
    text += kvimage::srecord(3, static_cast<std::uint32_t>(0x20000000 + offset),
                             std::span<const std::uint8_t>(data).subspan(offset, 30)) +
            "\n";
  ASSERT_TRUE(load_text(kvimage::terminated(text)));
  const std::vector<Block> expected{{0x20000000, Bytes(data.begin(), data.begin() + 256)},
                                    {0x20000100, Bytes(data.begin() + 256, data.end())}};
  EXPECT_EQ(object_list(), expected);
  // The record counter counts runs, not S-record lines: ten lines were read and two runs are
  // stored.
  EXPECT_EQ(kv::dbinfo::get_load_record_count(), 2u);
  EXPECT_EQ(kv::dbinfo::get_load_byte_count(), 300u);
  EXPECT_EQ(kv::dbinfo::get_object_byte_count(), 300u);
}

// The line for 0x0200 is written first, but the walk must begin at 0x0100 and step over the hole
// between the two runs.
TEST_F(ImageReaderTest, TheByteCursorWalksTheImageInAddressOrderAndThenEnds) {
  ASSERT_TRUE(load_text(
      lines({kvimage::srecord(1, 0x0200, Bytes{0xC1, 0xC2}), kvimage::srecord(1, 0x0100, Bytes{0xA1})})));
  std::uint32_t address = 0;
  std::uint8_t byte = 0;
  // No rewind comes before the walk, so it relies on the load leaving the cursor at the first
  // byte.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> walked;
  while (kv::probe::next_object_byte(address, byte)) walked.emplace_back(address, byte);
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected{
      {0x100, 0xA1}, {0x200, 0xC1}, {0x201, 0xC2}};
  EXPECT_EQ(walked, expected);
  // Both variables get values that differ from the expected ones, so the checks below show that
  // the failing call itself writes 0xFFFFFFFF and 0.
  address = 1;
  byte = 1;
  EXPECT_FALSE(kv::probe::next_object_byte(address, byte));
  EXPECT_EQ(address, 0xFFFFFFFFu);
  EXPECT_EQ(byte, 0);

  kv::probe::firmware_rewind_object_data();
  ASSERT_TRUE(kv::probe::next_object_byte(address, byte));
  EXPECT_EQ(address, 0x100u) << "after a rewind the walk starts at the first record";
}

TEST_F(ImageReaderTest, AnAbortRequestOrAnEndlessLineEndsTheRead) {
  const std::string text = lines({kvimage::srecord(2, 0x0F8000, counting(8))});
  // The request is already pending when the load starts. The load must fail, keep no data and use
  // the request up, so that the same text loads on the next try.
  kv::set_key_pending(0);
  EXPECT_FALSE(load_text(text));
  EXPECT_FALSE(kv::key_pressed()) << "the request was taken";
  EXPECT_TRUE(object_list().empty());
  EXPECT_TRUE(load_text(text));

  // 100002 characters without a line feed: the reader has to give up on the line for its length.
  EXPECT_FALSE(load_text("S2" + std::string(100000, '0')));
  EXPECT_NE(kv::probe::last_image_error().find("too long"), std::string::npos);
}

#ifdef KV_UPDATE_IMAGE
TEST_F(ImageReaderTest, SrecCatTextScrambledByTheWriterReadsBackByteForByte) {
  ASSERT_TRUE(kv::probe::load_firmware_image(KV_UPDATE_IMAGE)) << kv::probe::last_image_error();
  std::ifstream bin(KV_UPDATE_BIN, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. A file that cannot be opened gives no bytes and fails the size check that
  // follows.
  const Bytes expected((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
  ASSERT_EQ(expected.size(), 0x3FFEu);
  // Bytes the image does not store keep the value 0xFF, so the comparison below expects the binary
  // to hold 0xFF there as well.
  Bytes filled(expected.size(), 0xFF);
  std::size_t stored = 0;
  for (const Block& b : object_list()) {
    // Both bounds are asserted before the copy, because a block outside 0xF8000 to 0xFBFFE would
    // be written outside `filled`.
    ASSERT_GE(b.address, 0xF8000u);
    ASSERT_LE(b.address + b.bytes.size(), 0xF8000u + filled.size());
    std::copy(b.bytes.begin(), b.bytes.end(), filled.begin() + (b.address - 0xF8000));
    stored += b.bytes.size();
    // Every block ends at or before 0xF9000 or starts at or after 0xF9100.
    EXPECT_TRUE(b.address + b.bytes.size() <= 0xF9000 || b.address >= 0xF9100) << "nothing in the gap: " << b;
  }
  EXPECT_EQ(filled, expected);
  // The 0x100 bytes of the gap must be missing from the image, not stored as 0xFF, which the
  // comparison with the binary alone would not notice.
  EXPECT_EQ(stored, 0x3FFEu - 0x100u);
}
#endif

#ifdef KV_UPDATE_SREC
// srec_cat's image cut at every byte after the header: whatever is kept
// either loads as the whole image or not at all.
void expect_every_cut_refused_or_whole(ImageReaderTest& test, kvimage::Mode written, ImageMode read) {
  std::ifstream in(KV_UPDATE_SREC, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The ASSERT macros return from this helper only, so it must return void, and callers should not
  // rely on it having run to the end.
  ASSERT_EQ(text.back(), '\n');
  // The search starts one character before the final line feed, so it finds the one that ends the
  // line before. The next position is where the last line starts.
  const std::size_t termination = text.rfind('\n', text.size() - 2) + 1;
  ASSERT_EQ(text.compare(termination, 2, "S8"), 0) << "srec_cat ends the text with an S8 line";
  ASSERT_TRUE(test.load_text(text, written, read)) << kv::probe::last_image_error();
  const std::vector<Block> whole = object_list();
  ASSERT_FALSE(whole.empty());
  const std::size_t header = kv::probe::kImageHeaderSize;
  const std::size_t whole_from = header + text.size() - 1;  // everything but the last line feed
  std::vector<std::size_t> partial_loads;
  std::size_t whole_loads = 0;
  // Counts down, testing before it decrements. With a 50-byte header and 1000 bytes of text the
  // cuts run from 1049 to 50, and the uncut size of 1050 is not tried.
  for (std::size_t cut = header + text.size(); cut-- > header;) {
    // The file is written once and then loses one byte per pass. This works only with falling
    // sizes, since truncate fills with zeros when it makes a file longer.
    ASSERT_EQ(truncate(test.path.c_str(), static_cast<off_t>(cut)), 0);
    if (!kv::probe::load_image_file(test.path, read)) {
      // A refused load that still leaves records behind counts as a partial load too.
      if (!object_list().empty()) partial_loads.push_back(cut);
      continue;
    }
    // An accepted load must give exactly the whole image, and only at the one cut that loses no
    // more than the last line feed.
    if (object_list() != whole || cut < whole_from) partial_loads.push_back(cut);
    ++whole_loads;
  }
  // gtest builds the message only when the check fails, so front() is not called on an empty list.
  // It is the longest cut because the cuts are recorded in falling order.
  EXPECT_TRUE(partial_loads.empty()) << partial_loads.size() << " cuts loaded part of the image, the longest at "
                                     << partial_loads.front();
  EXPECT_EQ(whole_loads, 1u) << "only the cut of the last line feed loses nothing";
}

TEST_F(ImageReaderTest, AnImageCutAtAnyOffsetIsRefusedOrLoadsWhole) {
  expect_every_cut_refused_or_whole(*this, kvimage::Mode::plain, ImageMode::plain);
}

// In both modes a stored byte depends only on the text up to it, so a cut file still decodes to
// the beginning of the text. The refusals therefore come from the missing ending, not from garbled
// lines.
TEST_F(ImageReaderTest, AFirmwareModeImageCutAtAnyOffsetIsRefusedOrLoadsWhole) {
  expect_every_cut_refused_or_whole(*this, kvimage::Mode::firmware, ImageMode::firmware);
}
#endif

// The ten letters G to P stand for 0 to 9, beside the usual hexadecimal digits. The refused
// characters include 'Q', just past the end of the set, and 'g', since that set has no lower-case
// form.
TEST(SRecordLine, DigitsOfBothSets) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(kv::probe::srecord_digit_value(c), c - '0');
  for (char c = 'G'; c <= 'P'; ++c) EXPECT_EQ(kv::probe::srecord_digit_value(c), c - 'G');
  EXPECT_EQ(kv::probe::srecord_digit_value('f'), 15);
  for (const char c : {'g', 'Q', ' ', '\0', 'S'}) EXPECT_EQ(kv::probe::srecord_digit_value(c), -1) << c;
}

}  // namespace
