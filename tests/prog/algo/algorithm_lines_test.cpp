// The other lines of an algorithm file: user functions with one, two or
// three parameters and their flags, code lines with their checksum, and the
// file split into lines up to its end-of-text mark.
#include <gtest/gtest.h>

#include <string>

#include "kv/prog/algo/algorithm_file.h"
#include "kv/prog/algo/code_line.h"
#include "kv/prog/algo/user_function_reader.h"

namespace {

using kv::prog::algo::parse_code_line;
using kv::prog::algo::read_user_function_line;
using kv::prog::algo::UserFunctionRead;
using kv::prog::algo::UserLine;

// Appending n blanks before cutting to n gives exactly n characters for shorter and longer text
// alike. The fields of a USER= line sit in fixed columns, so one of the wrong width would shift
// everything behind it.
std::string pad(const std::string& text, std::size_t n) { return (text + std::string(n, ' ')).substr(0, n); }

// Columns 1-57: the name and the first parameter.
const std::string kFirst =
    "USER=" + pad("ER Erase a range", 22) + "1" + pad("Start", 10) + "/00000000/0000FFFF/";
// One digit, ten label columns and 19 characters of limits make 30, so a second parameter takes
// the line from 57 to 87 characters and a third to 117.
const std::string kSecond = "2" + pad("Count", 10) + "/00000001/00001000/";
const std::string kThird = "3" + pad("Fill", 10) + "/00000000/000000FF/";

// The lengths lie on both sides of each limit. With 29 characters of filler, 86 is one short of a
// second parameter and 116 one short of a third, so the tail is read as the description. At 87 and
// 117 the same columns are a parameter and the description is empty.
TEST(UserFunctionLine, ParametersFollowOnlyBeyondTheirLength) {
  struct Case {
    std::string line;
    std::size_t length;
    int parameters;
    std::string description;
  };
  const std::string filler(29, 'd');
  const Case cases[] = {
      {kFirst + filler, 86, 1, filler},
      {kFirst + kSecond, 87, 2, ""},
      {kFirst + kSecond + filler, 116, 2, filler},
      {kFirst + kSecond + kThird, 117, 3, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.line.size(), c.length);
    // The reader appends to the result it is given, so each case needs a fresh one for the count
    // of 1 to hold.
    UserFunctionRead read;
    EXPECT_EQ(read_user_function_line(c.line, read), UserLine::user_function) << c.length;
    ASSERT_EQ(read.count, 1u);
    const auto& function = read.functions[0];
    EXPECT_EQ(function.letters.view(), "ER");
    EXPECT_EQ(function.name.view(), "ER Erase a range      ");
    EXPECT_EQ(function.description.view(), c.description) << c.length;
    EXPECT_EQ(function.parameters[0].kind, 1);
    EXPECT_EQ(function.parameters[0].label.view(), "Start") << "trailing blanks go";
    EXPECT_EQ(function.parameters[0].maximum, 0xFFFFu);
    // A slot without a parameter keeps kind 0, which is how a user of the result tells how many
    // parameters there are.
    EXPECT_EQ(function.parameters[1].kind, c.parameters >= 2 ? 2 : 0) << c.length;
    EXPECT_EQ(function.parameters[2].kind, c.parameters >= 3 ? 3 : 0) << c.length;
    if (c.parameters >= 2) {
      EXPECT_EQ(function.parameters[1].maximum, 0x1000u);
    }
    EXPECT_FALSE(read.error);
  }
}

// The second line has the full 57 characters: substr(28) starts just behind the kind digit of the
// first parameter, so G takes the place of 1 and nothing else moves. A rejected line sets the
// error mark and adds no function.
TEST(UserFunctionLine, BadLinesMarkTheFile) {
  for (const std::string& line :
       {std::string("USER=too short"), "USER=" + pad("XX", 22) + "G" + kFirst.substr(28)}) {
    UserFunctionRead read;
    EXPECT_EQ(read_user_function_line(line, read), UserLine::invalid_user_function) << line;
    EXPECT_TRUE(read.error);
    EXPECT_EQ(read.count, 0u);
  }
}

// The flag lines count from 1 and the array from 0, so RESET_ON_USER=2 marks functions[1] and
// STOP_ON_USER=6 marks functions[5]. A number out of range is passed over, while a letter in its
// place is an error.
TEST(UserFunctionLine, SixAtMostAndFlagsByNumber) {
  UserFunctionRead read;
  for (int i = 0; i < 7; ++i) read_user_function_line(kFirst, read);
  EXPECT_EQ(read.count, 6u) << "a seventh USER= line is ignored";
  EXPECT_EQ(read_user_function_line("RESET_ON_USER=2/", read), UserLine::flags);
  read_user_function_line("STOP_ON_USER=6/", read);
  read_user_function_line("STOP_ON_USER=7/", read);
  EXPECT_TRUE(read.functions[1].reset_on_use);
  EXPECT_TRUE(read.functions[5].stop_on_use);
  EXPECT_FALSE(read.error) << "numbers outside 1..6 are ignored";
  read_user_function_line("RESET_ON_USER=Q/", read);
  EXPECT_TRUE(read.error);
}

// The checksum is the complement of the low byte of the sum of count, address and data. For
// S2060200001122C4 the sum 06+02+00+00+11+22 is 3B, and FF-3B is C4. The count covers address,
// data and checksum, so 6 less 3 address bytes and 1 checksum byte leaves 2 data bytes.
TEST(CodeLine, CountAddressDataAndChecksum) {
  struct Case {
    const char* line;
    bool ok;
    std::uint32_t address;
    std::size_t bytes;
  };
  for (const Case& c : {
           Case{"S1031000EC", true, 0x1000, 0},          // count 03: no data
           Case{"S30520000000DA", true, 0x20000000, 0},  // count 05: no data
           Case{"S2060200001122C4", true, 0x20000, 2}, Case{"S30920000400DEADBEEF9A", true, 0x20000400, 4},
           Case{"S30920000400DEADBEEF9B", false, 0, 0},  // checksum off by one
           Case{"S30920000400DEADBEEF", false, 0, 0},    // cut short
           Case{"S30920000400DEADBXEF9A", false, 0, 0},  // not hexadecimal
           Case{"S3022000", false, 0, 0},                // count below the address
           Case{"S9030000FC", false, 0, 0},              // not a code line
       }) {
    auto record = parse_code_line(c.line);
    EXPECT_EQ(record.has_value(), c.ok) << c.line;
    // A rejected line yields no record, so there is no address or data to compare.
    if (!record) continue;
    EXPECT_EQ(record->address, c.address) << c.line;
    EXPECT_EQ(record->data.size(), c.bytes) << c.line;
  }
}

// The 300-character line is cut to 255 and its rest is dropped, not carried into a line of its
// own, or there would be five lines. The last line counts although the end-of-text mark, not a
// line end, closes it.
TEST(AlgorithmFileLines, EndsOfLineCutsAndTheEndOfText) {
  const std::string long_line(300, 'L');
  const std::string text = "first\r\nsecond\n" + long_line + "\nlast" + std::string(1, '\x1a') + "\x12\x34";
  const auto lines = kv::prog::algo::split_algorithm_lines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2], std::string(255, 'L'));
  EXPECT_EQ(lines[3], "last") << "nothing after the end-of-text mark is a line";
}

}  // namespace
