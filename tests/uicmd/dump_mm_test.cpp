// DUMP in its three sizes and MM with its values, terminators and the
// interactive mode fed by a macro file, against the emulated M4's RAM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/host_services.h"
#include "kv/testing/temp_dir.h"
#include "memory_command_fixture.h"

namespace uicmdtest {
namespace {

using Texts = std::vector<std::string>;

// `rows` holds only the lines that begin with 2000, so the banner and the blank line that come
// before them stay out of the comparison.
struct DumpCase {
  std::string line;
  Texts rows;
};

TEST_F(MemoryCommandTest, DumpListsBytesHalfwordsAndWordsEachRowLedByItsAddress) {
  // The third DUMP parameter is the number of units in a row: 3 halfwords make 6 bytes, so the
  // rows start at 20004000, 20004006 and 2000400C. Units are little-endian, so bytes 00 01 02 03
  // show as 03020100. A unit that starts within the range is shown whole even when it runs past
  // the end: 20004010 still gives 1110, and 20004001 to 20004002 gives the full word 04030201.
  const DumpCase cases[] = {
      {"DUMP.B 20004000 2000401F",
       {"20004000 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
        "20004010 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"}},
      {"DUMP 20004000 20004002", {"20004000 00 01 02"}},
      {"DUMP.W 20004000 20004010 3",
       {"20004000 0100 0302 0504", "20004006 0706 0908 0B0A", "2000400C 0D0C 0F0E 1110"}},
      {"DUMP.L 20004000 2000400F", {"20004000 03020100 07060504 0B0A0908 0F0E0D0C"}},
      {"DUMP.L 20004001 20004002", {"20004001 04030201"}},
  };
  for (const DumpCase& c : cases) EXPECT_EQ(texts_starting(c.line, "2000"), c.rows) << c.line;
  // The unfiltered output has three texts, of which the prefix filter above hides the first two.
  const Texts whole = output_of("DUMP.B 20004000 20004001");
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[0], "Dumping memory data, Press any key to abort.");
  EXPECT_EQ(whole[1], "");
}

TEST_F(MemoryCommandTest, DumpRefusesBadRangesAndShowsUnreadableBytesAsUu) {
  // The comparison takes the complete output, so a refused command must write its one message and
  // nothing else, not even the banner.
  const std::pair<const char*, const char*> refused[] = {
      {"DUMP 10 0", "Second parameter unrecognizable or invalid."},
      {"DUMP 0 10 2 9", "Too many parameters. See HELP."},
      {"DUMP zz 10", "Error in starting address."},
      {"DUMP 0", "Error in ending address."},
      {"DUMP 0 10 zz", "Error in width specifier"},
  };
  for (const auto& [line, message] : refused) EXPECT_EQ(output_of(line), Texts{message}) << line;
  // A range across 0x80000000 is an ordinary range of unsigned addresses.
  EXPECT_EQ(texts_starting("DUMP 7FFFFFFE 80000001", "7FFF"), Texts{"7FFFFFFE uu uu uu uu"});
  // The emulated RAM ends at 2000FFFF, so the row changes from values to uu in the middle instead
  // of failing as a whole.
  EXPECT_EQ(texts_starting("DUMP 2000FFFE 20010001", "2000"), Texts{"2000FFFE 00 00 uu uu"});
  // The end is the highest 32-bit address. The listing must stop there, although the next address
  // would wrap to 0.
  EXPECT_EQ(texts_starting("DUMP.B FFFFFFFE FFFFFFFF", "FFFF"), Texts{"FFFFFFFE uu uu"});
}

// A command line that the host sends while a listing runs stops it.
TEST_F(MemoryCommandTest, AKeyPendingStopsDumpUploadAndDasmWithOperatorInterrupt) {
  // The callback runs while the command is still writing, which is how a single-threaded test can
  // make a key pending in the middle of a listing.
  t.records().on_output([](const char* line) {
    if (std::string(line).find("20004010") != std::string::npos) kv::set_key_pending(0);
  });
  const Texts dumped = output_of("DUMP 20004000 200040FF");
  ASSERT_GE(dumped.size(), 2u);
  EXPECT_EQ(dumped.back(), "Operator interrupt.");
  // The row that set the key is third from the end, with one text between it and the message, so
  // the listing stopped there instead of running on to 200040FF.
  EXPECT_EQ(dumped[dumped.size() - 3], "20004010 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");

  t.records().on_output([](const char* line) {
    // The prefix picks out the first record: type S3, count 15 hex (4 address bytes, 16 data
    // bytes, 1 checksum), address 20004000 and first data byte 00.
    if (std::string(line).find("S3152000400000") != std::string::npos) kv::set_key_pending(0);
  });
  const Texts uploaded = output_of("UPLOAD_SREC 20004000 200040FF");
  ASSERT_EQ(uploaded.size(), 3u);
  EXPECT_EQ(uploaded[2], "Operator interrupt.");

  t.records().on_output([](const char* line) {
    if (std::string(line).find("00000100") != std::string::npos) kv::set_key_pending(0);
  });
  const Texts listed = output_of("DASM 100 140");
  // DASM writes no banner, so the output is the instruction at 00000100 followed by the message.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.back(), "Operator interrupt.");
}

struct ModifyCase {
  std::string line;
  std::vector<std::uint8_t> bytes;  // at the window afterwards
  // Compared with the complete output; an empty list means that the command must be silent.
  Texts shown;
};

TEST_F(MemoryCommandTest, MmWritesEachValueAtItsSizeAndStopsAtATerminator) {
  const char* improper = "Unrecognizable or improper parameter value.";
  // The two kinds of bad value differ. 1FF does not fit a byte and is skipped, but its address is
  // used up, so 7 lands at 20004001. zz ends the command, so the 8 after it is not written. A
  // value with a dot attached is stored first, and only what follows the dot is ignored.
  const ModifyCase cases[] = {
      {"MM 20004000 12 34", {0x12, 0x34, 0x02, 0x03}, {}},
      {"MM.B 20004000 1FF 7", {0x00, 0x07, 0x02, 0x03}, {improper}},
      {"MEM.W 20004000 1234 5678", {0x34, 0x12, 0x78, 0x56}, {}},
      {"MM.W 20004000 12345", {0x00, 0x01, 0x02, 0x03}, {improper}},
      {"MM.L 20004000 11223344", {0x44, 0x33, 0x22, 0x11}, {}},
      {"MM 20004000 1. 2", {0x01, 0x01, 0x02, 0x03}, {"", "Parameters ignored after terminator"}},
      {"MM 20004000 9 zz 8", {0x09, 0x01, 0x02, 0x03}, {improper}},
      {"MM 20004000",
       {0x00, 0x01, 0x02, 0x03},
       {"Error : Please specify parameters. Syntax is  MM  ADDRESS  VALUE"}},
      {"MM zz 1", {0x00, 0x01, 0x02, 0x03}, {improper}},
  };
  for (const ModifyCase& c : cases) {
    // Each case starts from the same four bytes, otherwise the values left by the case before
    // would show up where a byte is expected to be untouched.
    load(kWindow, {0x00, 0x01, 0x02, 0x03});
    EXPECT_EQ(output_of(c.line), c.shown) << c.line;
    EXPECT_EQ(peek(kWindow, 4), c.bytes) << c.line;
  }
}

TEST_F(MemoryCommandTest, MmWithOnlyAnAddressInAMacroFileReadsItsValuesFromTheNextLines) {
  const std::string improper = "Unrecognizable or improper parameter value.";
  kv::testing::TempDir dir;
  // Values go to successive addresses, and `=` stays at the current one: after 11, 22 and 33 the
  // address is 20004003, `=` asks for it again, and 44 goes there. `55 ^` stores 55 at 20004004
  // and steps back to 20004003, where 66 replaces 44. The empty line leaves 55 as it is and moves
  // on to 20004005, where the dot ends the entry.
  const std::string macro = dir.write_file("modify.mac",
                                           "MM 20004000\n"
                                           "11\n"
                                           "22 33\n"
                                           "=\n"
                                           "44\n"
                                           "55 ^\n"
                                           "66\n"
                                           "\n"
                                           ".\n"
                                           "REM after the values\n");
  // EE is not among the values entered, so a byte that was never written can be told apart.
  load(kWindow, std::vector<std::uint8_t>(8, 0xEE));
  const Texts shown = output_of("MACRO " + macro);
  EXPECT_EQ(peek(kWindow, 8), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x66, 0x55, 0xEE, 0xEE, 0xEE}));
  // Joining the texts with a separator lets one search check both their content and their unbroken
  // order.
  std::string rounds;
  for (const std::string& text : shown) rounds += text + "|";
  EXPECT_NE(rounds.find(">20004000=|EE|>| 11|>20004001=|EE|>| 22 33|>20004003=|EE|>| =|"), std::string::npos)
      << rounds;
  EXPECT_NE(rounds.find(">20004004=|EE|>| 55 ^|" + std::string(improper) +
                        "|>20004003=|44|>| 66|>20004004=|55|>| |>20004005=|EE|>| .|"),
            std::string::npos)
      << rounds;
  // This line follows the dot in the macro file, so the dot ends the value entry but not the
  // macro.
  EXPECT_NE(rounds.find("REM after the values"), std::string::npos);
}

TEST_F(MemoryCommandTest, MmWordsAndLongsShowTheirBytesInAddressOrderInTheInteractiveMode) {
  kv::testing::TempDir dir;
  const std::string macro = dir.write_file("modify.mac", "MM.L 20004000\nA1B2C3D4\n.\n");
  const Texts shown = output_of("MACRO " + macro);
  EXPECT_EQ(peek(kWindow, 4), (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
  ASSERT_GE(shown.size(), 2u);
  // The prompt shows the old word as bytes in address order, 00010203, where DUMP.L would print
  // 03020100. The value typed is still taken as a number, so A1B2C3D4 is stored as D4 C3 B2 A1.
  EXPECT_EQ(shown[0], ">20004000=");
  EXPECT_EQ(shown[1], "00010203");
}

}  // namespace
}  // namespace uicmdtest
