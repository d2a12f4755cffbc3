/*
 * Checks conversions between numbers and text, padding, trimming, word and path helpers, and the
 * texts for communication errors, mostly from tables of cases. Helpers that return text run
 * through TextCase and expect_all, which call a stored lambda and compare what it gives. The
 * parsers run through ParseCase, where one number is the parsed value on success and the failure
 * position otherwise. Positions count from 1, and text that stops too early fails just past its
 * end: "0x" fails at 3.
 */
#include "kv/kstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The call is kept as a lambda, so helpers with different parameters fit one table and run when
// expect_all reaches their row. Its result is a ShortStr255, so helpers with another return type,
// such as hex_text, are converted inside the lambda.
struct TextCase {
  std::string name;
  std::function<kv::ShortStr255()> call;
  std::string expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed name
// tells which row failed.
void expect_all(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) EXPECT_EQ(c.call().str(), c.expected) << c.name;
}

// The byte, word and long forms have 2, 4 and 8 hex digits, 8, 16 and 32 binary digits, and 3, 6
// and 12 octal digits. Thirty-two bits need just 11 octal digits, so 0xFFFFFFFF still starts with
// a zero: "037777777777". In contrast, hex_int64_short drops leading zeros but keeps one digit for
// 0.
TEST(Kstring, NumberToTextHasFixedWidths) {
  // The hex prefix goes after a minus sign, so "-1F" becomes "-$1F", and empty text stays empty
  // instead of turning into a lone "$". In real_to_str the second argument is a minimum width and
  // the third the number of decimals: 3.14159 with 8 and 2 gives four blanks and "3.14", while
  // width 0 leaves "-1.5" uncut. INT32_MIN has a magnitude that no int32_t can hold, so it catches
  // a conversion that simply negates.
  expect_all({
      {"hex_byte 0xAB", [] { return kv::hex_byte(0xAB); }, "AB"},
      {"hex_byte 5", [] { return kv::hex_byte(5); }, "05"},
      {"hex_word", [] { return kv::hex_word(0x1F); }, "001F"},
      {"hex_long", [] { return kv::hex_long(0xDEADBEEF); }, "DEADBEEF"},
      {"hex_long 1", [] { return kv::hex_long(1); }, "00000001"},
      {"hex_int64", [] { return kv::hex_int64(0x123456789ABCDEF0ull); }, "123456789ABCDEF0"},
      {"hex_qword", [] { return kv::hex_qword(1); }, "0000000000000001"},
      {"hex_int64 negative", [] { return kv::hex_int64(static_cast<std::uint64_t>(std::int64_t{-1})); },
       "FFFFFFFFFFFFFFFF"},
      {"hex_int64_short 0", [] { return kv::hex_int64_short(0); }, "0"},
      {"hex_int64_short ABC00", [] { return kv::hex_int64_short(0xABC00); }, "ABC00"},
      // The low digits only, as the byte, word and long forms of a wider value.
      {"hex_text 2", [] { return kv::ShortStr255(kv::hex_text(0x1234ABCD, 2)); }, "CD"},
      {"hex_text 4", [] { return kv::ShortStr255(kv::hex_text(0x1234ABCD, 4)); }, "ABCD"},
      {"hex_text 8 negative", [] { return kv::ShortStr255(kv::hex_text(static_cast<std::uint64_t>(-2), 8)); },
       "FFFFFFFE"},
      {"hex_text 16", [] { return kv::ShortStr255(kv::hex_text(0xABC, 16)); }, "0000000000000ABC"},
      {"binary_byte", [] { return kv::binary_byte(5); }, "00000101"},
      {"binary_word", [] { return kv::binary_word(0x8001); }, "1000000000000001"},
      {"binary_long", [] { return kv::binary_long(0x80000000); }, "10000000000000000000000000000000"},
      {"octal_byte", [] { return kv::octal_byte(255); }, "377"},
      {"octal_word", [] { return kv::octal_word(0xFFFF); }, "177777"},
      {"octal_long", [] { return kv::octal_long(0xFFFFFFFF); }, "037777777777"},
      {"octal_byte 8", [] { return kv::octal_byte(8); }, "010"},
      {"add_hex_prefix", [] { return kv::add_hex_prefix("1F"); }, "$1F"},
      {"add_hex_prefix negative", [] { return kv::add_hex_prefix("-1F"); }, "-$1F"},
      {"add_hex_prefix empty", [] { return kv::add_hex_prefix(""); }, ""},
      {"long_to_str", [] { return kv::long_to_str(-5); }, "-5"},
      {"long_to_str min", [] { return kv::long_to_str(INT32_MIN); }, "-2147483648"},
      {"bool_to_str true", [] { return kv::bool_to_str(true); }, "TRUE"},
      {"bool_to_str false", [] { return kv::bool_to_str(false); }, "FALSE"},
      {"true_false", [] { return kv::ShortStr255(kv::true_false(false)); }, "FALSE"},
      {"real_to_str", [] { return kv::real_to_str(3.14159, 8, 2); }, "    3.14"},
      {"real_to_str narrow", [] { return kv::real_to_str(-1.5, 0, 1); }, "-1.5"},
      {"real_to_str no decimals", [] { return kv::real_to_str(2.0, 3, 0); }, "  2"},
  });
}

// One number serves both outcomes because the parsers write the value and the failure position
// into the same output variable. It is 32 bits wide so that the word parser's 65535 fits too.
struct ParseCase {
  std::string text;
  bool ok;
  std::int32_t result;  // the value, or the failure position
};

// Hex is accepted as "$", "0x" or a trailing "H" or "h", octal as "&" and binary as "%", with
// blanks and tabs around the text ignored. Hex may fill 32 bits as a bit pattern, so "$FFFFFFFF"
// gives -1, while decimal must stay in the signed range.
TEST(Kstring, StrToLongAcceptsTheTypedNotations) {
  // An overflow is reported at the digit that causes it. "2147483648" fails at 10, its last digit,
  // because 214748364 still fits; "$100000000" fails at 10 too, where the ninth hex digit follows
  // the sign. Text of blanks alone fails at 1, like empty text, and "1 2" fails at the inner
  // blank.
  const std::vector<ParseCase> cases = {
      {" $1F ", true, 31},       {"0x1F", true, 31},
      {"1FH", true, 31},         {"1fh", true, 31},
      {"12", true, 12},          {"  7\t", true, 7},
      {"-12", true, -12},        {"+4", true, 4},
      {"-$1F", true, -31},       {"$FFFFFFFF", true, -1},
      {"FFFFFFFFH", true, -1},   {"&17", true, 15},
      {"%101", true, 5},         {"-2147483648", true, INT32_MIN},
      {"1G", false, 2},          {"", false, 1},
      {"   ", false, 1},         {"0x", false, 3},
      {"$", false, 2},           {"1 2", false, 2},
      {"ZZ", false, 1},          {"2147483648", false, 10},
      {"$100000000", false, 10}, {"1GH", false, 2},
      {"H", false, 1},
  };
  for (const ParseCase& c : cases) {
    // No row expects 12345, so a parser that leaves the output untouched is caught.
    std::int32_t result = 12345;
    EXPECT_EQ(kv::str_to_long(c.text, result), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(result, c.result) << '"' << c.text << '"';
    // The other two entry points are compared by their verdict alone; what they write into this
    // variable is not checked.
    std::int32_t same = 0;
    EXPECT_EQ(kv::str_to_longint(c.text, same), c.ok);
    EXPECT_EQ(kv::str_to_integer(c.text, same), c.ok);
  }
}

// "65536" fails at its fifth digit, since 6553 is still in range, and "$10000" at position 6, its
// fifth hex digit. A negative number is refused at the digit after the sign, so "-1" gives 2.
TEST(Kstring, StrToWordStaysWithinSixteenBits) {
  const std::vector<ParseCase> cases = {
      {"65535", true, 65535}, {"$FFFF", true, 65535}, {"FFFFH", true, 65535}, {"0", true, 0},
      {"65536", false, 5},    {"-1", false, 2},       {"$10000", false, 6},   {"x", false, 1},
  };
  for (const ParseCase& c : cases) {
    // 999 appears in no row, so an unwritten result shows up. On failure the position lands in
    // this 16-bit variable as well.
    std::uint16_t result = 999;
    EXPECT_EQ(kv::str_to_word(c.text, result), c.ok) << c.text;
    EXPECT_EQ(result, c.result) << c.text;
  }
}

// Unlike str_to_long, this parser has separate outputs for value and position, and it does not
// skip blanks or know the trailing "H". " 5" therefore fails at 1, and "1FH" at 2, because F is no
// decimal digit.
TEST(Kstring, ValInt32IsTheRunTimeSyntaxWithoutBlanks) {
  std::int32_t value = 0;
  std::size_t position = 0;
  EXPECT_TRUE(kv::val_int32("$1f", value, position));
  EXPECT_EQ(value, 31);
  EXPECT_FALSE(kv::val_int32(" 5", value, position));
  EXPECT_EQ(position, 1u);
  EXPECT_FALSE(kv::val_int32("1FH", value, position));
  EXPECT_EQ(position, 2u);
}

// Padding leaves text that is already long enough whole, as "abcdef" padded to 3 shows.
// trim_trailing removes blanks, tabs and line ends from the end and keeps the leading blank.
TEST(Kstring, TextHelpers) {
  // extract_word counts words from 1 and takes a run of delimiters as one gap: "a,,b c" split at
  // comma and blank has the words a, b and c. Leading delimiters make no empty word, and a number
  // of 0 or past the last word gives empty text.
  expect_all({
      {"pad_right", [] { return kv::pad_right("ab", 5); }, "ab   "},
      {"pad_right longer", [] { return kv::pad_right("abcdef", 3); }, "abcdef"},
      {"pad_left", [] { return kv::pad_left("ab", 4); }, "  ab"},
      {"pad_left_with", [] { return kv::pad_left_with("123", '0', 8); }, "00000123"},
      {"pad_left_with longer", [] { return kv::pad_left_with("123456789", '0', 8); }, "123456789"},
      {"trim_trailing", [] { return kv::trim_trailing(" ab \t\r\n"); }, " ab"},
      {"extract_word consecutive", [] { return kv::extract_word(2, "a,,b c", ", "); }, "b"},
      {"extract_word third", [] { return kv::extract_word(3, "a,,b c", ", "); }, "c"},
      {"extract_word too few", [] { return kv::extract_word(4, "a,,b c", ", "); }, ""},
      {"extract_word leading", [] { return kv::extract_word(1, ",,a,", ","); }, "a"},
      {"extract_word zero", [] { return kv::extract_word(0, "a", ","); }, ""},
      {"extract_word empty", [] { return kv::extract_word(1, "", ","); }, ""},
      {"copy_string", [] { return kv::copy_string("same"); }, "same"},
  });
  // The requested width of 300 ends at 255, the most a ShortStr255 can hold.
  EXPECT_EQ(kv::pad_right("a", 300).size(), 255u);
  // The control character at the end is trimmed like a blank, and the blank between the letters
  // stays.
  EXPECT_EQ(kv::trim_string("\t a b \x01"), "a b");
  EXPECT_EQ(kv::upcase_char('a'), 'A');
  EXPECT_EQ(kv::upcase_char('1'), '1');
  EXPECT_EQ(kv::upper_case("abC1-z"), "ABC1-Z");
}

// A trailing slash separates two pairs of helpers: for "/a/" just_filename gives nothing, while
// last_path_component skips the slash of "/a/b/" and gives "b". For a file directly under the
// root, just_pathname keeps "/", but parent_path of "/a" is empty.
TEST(Kstring, PathHelpers) {
  // Two-character text gets no slash unless it ends in a colon: "ab" and "/a" stay as they are,
  // while "c:" becomes "c:/" and "abc" becomes "abc/". force_extension looks for the last dot
  // within the last path component, so "a.d/b" gains ".log" instead of losing the folder's ".d/b".
  expect_all({
      {"just_filename", [] { return kv::just_filename("/a/b.c"); }, "b.c"},
      {"just_filename bare", [] { return kv::just_filename("b"); }, "b"},
      {"just_filename folder", [] { return kv::just_filename("/a/"); }, ""},
      {"just_pathname", [] { return kv::just_pathname("/a/b"); }, "/a"},
      {"just_pathname root", [] { return kv::just_pathname("/b"); }, "/"},
      {"just_pathname bare", [] { return kv::just_pathname("b"); }, ""},
      {"add_path_delimiter two", [] { return kv::add_path_delimiter("ab"); }, "ab"},
      {"add_path_delimiter three", [] { return kv::add_path_delimiter("abc"); }, "abc/"},
      {"add_path_delimiter drive", [] { return kv::add_path_delimiter("c:"); }, "c:/"},
      {"add_path_delimiter dot", [] { return kv::add_path_delimiter("."); }, "./"},
      {"add_path_delimiter empty", [] { return kv::add_path_delimiter(""); }, ""},
      {"add_path_delimiter ends", [] { return kv::add_path_delimiter("abc/"); }, "abc/"},
      {"add_path_delimiter short root", [] { return kv::add_path_delimiter("/a"); }, "/a"},
      {"force_extension", [] { return kv::force_extension("a/b.txt", "log"); }, "a/b.log"},
      {"force_extension dotted folder", [] { return kv::force_extension("a.d/b", "log"); }, "a.d/b.log"},
      {"force_extension none", [] { return kv::force_extension("b", "log"); }, "b.log"},
      {"force_extension last dot", [] { return kv::force_extension("x.tar.gz", "zip"); }, "x.tar.zip"},
      {"force_extension empty", [] { return kv::force_extension("", "log"); }, ""},
      {"last_path_component", [] { return kv::last_path_component("/a/b/"); }, "b"},
      {"last_path_component plain", [] { return kv::last_path_component("/a/b"); }, "b"},
      {"last_path_component bare", [] { return kv::last_path_component("ab"); }, "ab"},
      {"parent_path", [] { return kv::parent_path("/a/b/"); }, "/a"},
      {"parent_path top", [] { return kv::parent_path("/a"); }, ""},
      {"parent_path bare", [] { return kv::parent_path("ab"); }, ""},
  });
}

// Codes 10 to 17 have a text. The neighbours 9 and 18 give empty text, which pins both ends of the
// range.
TEST(Kstring, CommunicationErrorTexts) {
  EXPECT_EQ(kv::communication_error_text(10), "Failed to establish communication.");
  EXPECT_EQ(kv::communication_error_text(11), "The IP number specified was not found on the network.");
  EXPECT_EQ(kv::communication_error_text(12), "The device is locked by another user.");
  EXPECT_EQ(kv::communication_error_text(13), "Device has not been opened.");
  EXPECT_EQ(kv::communication_error_text(14), "Another connection is already open.");
  EXPECT_EQ(kv::communication_error_text(15), "There are no open devices.");
  EXPECT_EQ(kv::communication_error_text(16), "Serial device is not present.");
  EXPECT_EQ(kv::communication_error_text(17), "USB device is not present.");
  EXPECT_EQ(kv::communication_error_text(9), "");
  EXPECT_EQ(kv::communication_error_text(18), "");
}

}  // namespace
