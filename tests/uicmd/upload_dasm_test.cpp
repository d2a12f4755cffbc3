// UPLOAD_SREC read back by srec_cat and compared with the target's bytes by
// srec_cmp; DASM against arm-none-eabi-objdump -d of the firmware.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "kv/testing/temp_dir.h"
#include "kvfw/firmware.h"
#include "memory_command_fixture.h"
#include "run_fixture.h"

namespace uicmdtest {
namespace {

using Texts = std::vector<std::string>;

// Keeps the banner and the closing "done." out of the record file. The size test guards the access
// to text[1].
bool is_record(const std::string& text) { return text.size() > 1 && text[0] == 'S' && std::isdigit(text[1]); }

class UploadTest : public MemoryCommandTest {
 protected:
  // The records of the upload, written to a file as a user's log would hold them.
  std::string upload(std::uint32_t start, std::uint32_t end, Texts& records) {
    // Records are appended, so the caller passes an empty list.
    for (const std::string& text : output_of("UPLOAD_SREC " + hex(start) + " " + hex(end)))
      if (is_record(text)) records.push_back(text);
    const std::string path = dir.file("upload.srec");
    // The stream closes when the function returns, so the file is complete before the caller gives
    // its path to another program.
    std::ofstream file(path);
    for (const std::string& record : records) file << record << "\n";
    return path;
  }
  // srec_cat accepts the file (checksums, counts) and srec_cmp finds the target's bytes in it.
  void expect_same_as_target(const std::string& path, std::uint32_t start, std::uint32_t end) {
    // `end` is inclusive, as in the command: 0 to F are 16 bytes.
    const std::vector<std::uint8_t> bytes = peek(start, end - start + 1);
    const std::string binary = dir.file("target.bin");
    // The temporary stream is destroyed at the end of this statement, which flushes the file
    // before srec_cmp opens it.
    std::ofstream(binary, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(std::system(("srec_cat " + path + " -o " + dir.file("copy.srec") + " >/dev/null 2>&1").c_str()),
              0);
    // The binary file has no addresses of its own, so the offset moves its first byte to `start`
    // for the comparison.
    EXPECT_EQ(std::system(("srec_cmp " + path + " " + binary + " -binary -offset 0x" + hex(start) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
  }

  kv::testing::TempDir dir;
};

TEST_F(UploadTest, RecordsWidenAtTheSixteenAndTwentyFourBitBoundsAndTheEndRecordMatches) {
  struct Case {
    std::uint32_t start, end;
    Texts types;  // record types in order
  };
  // A record holds up to 16 bytes, and its last address decides its type: FFE8 to FFF7 is S1, but
  // the next, FFF8 to 10007, crosses the bound and is S2 although it starts below it. FFFFF0 to
  // FFFFFF just fits S2, and 1000000 needs S3. The end record goes with the widest type used: S9
  // for S1, S8 for S2 and S7 for S3.
  const Case cases[] = {
      {0x0, 0xF, {"S1", "S9"}},
      {0x0, 0x10, {"S1", "S1", "S9"}},
      {0xFFE8, 0x10008, {"S1", "S2", "S2", "S8"}},
      {0xFFFFF0, 0x1000005, {"S2", "S3", "S7"}},
      {kWindow, kWindow + 0x1F, {"S3", "S3", "S7"}},
  };
  for (const Case& c : cases) {
    Texts records;
    const std::string path = upload(c.start, c.end, records);
    Texts types;
    for (const std::string& record : records) types.push_back(record.substr(0, 2));
    EXPECT_EQ(types, c.types) << hex(c.start);
    expect_same_as_target(path, c.start, c.end);
  }
}

TEST_F(UploadTest, RecordsCarryTheirCountAddressAndChecksum) {
  load(kWindow, {0x01, 0x02, 0x03});
  Texts records;
  upload(0x20004000, 0x20004002, records);
  // Count 08 is 4 address bytes, 3 data bytes and the checksum. The bytes 08 20 40 00 00 01 02 03
  // add up to 6E, whose complement is 91. The end record has only its count 05 and a zero address,
  // which gives FA.
  EXPECT_EQ(records, (Texts{"S3082000400001020391", "S70500000000FA"}));
  const Texts shown = output_of("UPLOAD_SREC 0 F");
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "Uploading S records, Press any key to abort.");
  EXPECT_EQ(shown[1].substr(0, 8), "S1130000");
  EXPECT_EQ(shown[2], "S9030000FC");
  EXPECT_EQ(shown[3], "done.");
}

TEST_F(UploadTest, UnreadableMemoryAndBadRangesAreRefused) {
  // The first record would cover 2000FFF8 to 20010007, which runs past the end of RAM, so the
  // upload fails before it writes any record, even for the eight readable bytes.
  EXPECT_EQ(output_of("UPLOAD_SREC 2000FFF8 20010010"),
            (Texts{"Uploading S records, Press any key to abort.",
                   "Attempt to use invalid or uninitialized memory."}));
  EXPECT_EQ(output_of("UPLOAD_SREC 20 10"), Texts{"Second parameter unrecognizable or invalid."});
  EXPECT_EQ(output_of("UPLOAD_SREC zz 10"), Texts{"Error in starting address."});
}

struct ObjdumpInstruction {
  std::uint32_t address;
  std::string encoding;  // upper case, halfwords separated by a blank
};

// "  110:\tb508      \tpush\t{r3, lr}" and "  126:\ted94 0a00 \tvldr\t..." of one function.
std::vector<ObjdumpInstruction> objdump_encodings(const std::string& function) {
  const std::string command =
      "arm-none-eabi-objdump -d --disassemble=" + function + " " KVFW_M4_ELF " 2>/dev/null";
  // pclose runs on every way out of the function; unique_ptr does not call it when popen returned
  // null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<ObjdumpInstruction> listed;
  if (!pipe) return listed;
  // Takes one or two groups of four hex digits. Literal data printed as eight digits in one run
  // does not match and is left out, as are headings and labels.
  const std::regex instruction(R"(^\s+([0-9a-f]+):\t([0-9a-f]{4}(?: [0-9a-f]{4})?)\s*\t)");
  char line[512];
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::cmatch match;
    if (!std::regex_search(line, match, instruction)) continue;
    std::string encoding = match[2].str();
    // DASM prints encodings in upper case and objdump in lower case.
    for (char& c : encoding) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    listed.push_back({static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 16)), encoding});
  }
  return listed;
}

// Each line of DASM starts an instruction where objdump starts one, with the same encoding.
TEST_F(MemoryCommandTest, DasmWalksTheFirmwaresInstructionsAsObjdumpDoes) {
  const std::vector<ObjdumpInstruction> listed = objdump_encodings("main");
  // Must come before front() and back(), which are undefined on an empty list; the list is empty
  // when objdump cannot be run.
  ASSERT_GT(listed.size(), 4u) << "arm-none-eabi-objdump lists main";
  // One byte past the last start address is enough to include that instruction without reaching
  // the one after it.
  const std::uint32_t end = listed.back().address + 1;
  const Texts lines = output_of("DASM " + hex(listed.front().address) + " " + hex(end));
  ASSERT_EQ(lines.size(), listed.size());
  // The lazy group leaves the padding before the bracket outside the match, so a short encoding
  // such as B508 compares equal to objdump's.
  const std::regex line_form(R"(^([0-9A-F]{8})\s+\[([0-9A-F ]+?)\s*\]\s+[A-Z])");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lines[i], match, line_form)) << lines[i];
    EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), listed[i].address) << lines[i];
    EXPECT_EQ(match[2].str(), listed[i].encoding) << lines[i];
  }
}

TEST_F(MemoryCommandTest, DasmShowsOneInstructionAndThenContinuesWhereItEnded) {
  const std::vector<enginetest::ListedInstruction> listed = enginetest::objdump_instructions("kvfw_add");
  ASSERT_GE(listed.size(), 2u);
  // The odd address has the Thumb bit set, as a function pointer would. The listing must still
  // begin at the even address.
  const Texts first = output_of("DASM " + hex(listed[0].address + 1));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(std::stoul(first[0].substr(0, 8), nullptr, 16), listed[0].address);
  // Without parameters DASM goes on from where the command before it stopped, so no other DASM may
  // come between these two.
  const Texts next = output_of("DASM");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(std::stoul(next[0].substr(0, 8), nullptr, 16), listed[1].address);
  // An equal start and end is an empty range and no error; only an end below the start is refused.
  EXPECT_TRUE(output_of("DASM 1000 1000").empty());
  EXPECT_EQ(output_of("DASM 1002 1000"), Texts{"Second address must be greater than first."});
  EXPECT_EQ(output_of("DASM 1000 zz"), Texts{"Second parameter unrecognizable or invalid."});
  // Across 0x80000000: an ordinary range.
  EXPECT_EQ(output_of("DASM 7FFFFFFE 80000002").size(), 2u);
}

}  // namespace
}  // namespace uicmdtest
