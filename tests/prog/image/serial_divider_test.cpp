// The serial number file and its odometer; the flash clock divider.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kv/prog/flash_clock_divider.h"
#include "kv/prog/serial_number_file.h"
#include "kv/testing/temp_dir.h"

namespace kv::prog {
namespace {

// The text is two digits of length, eight of address, then three bytes for each character:
// highest, current and lowest value. Here 39 38 30 is an 8 that runs from 0 to 9. Advancing 89
// finds the last 9 at its highest, so it returns to 0 and carries, giving 90. With 99 there is
// nothing left to carry into, and the call returns false.
TEST(SerialNumberFileTest, TheOdometerCarriesFromTheLastCharacterAndStopsPastTheEnd) {
  std::optional<SerialNumberState> s = parse_serial_file("0200001000393830393930\r\n");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->address, 0x1000u);
  EXPECT_EQ(s->length, 2);
  EXPECT_TRUE(s->forward_order);
  EXPECT_EQ(s->display_text(), "89");
  ASSERT_TRUE(next_serial_number(*s));
  EXPECT_EQ(s->display_text(), "90");

  std::optional<SerialNumberState> top = parse_serial_file("0200001000393930393930");
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->display_text(), "99");
  EXPECT_FALSE(next_serial_number(*top));
}

TEST(SerialNumberFileTest, FieldsOrderAndDisplay) {
  struct Case {
    const char* text;
    bool reads;
    bool forward;
    const char* display;
  };
  // A trailing l or L clears the forward order, while another letter such as X leaves it set. The
  // value 7F is displayed as \x82.
  const Case cases[] = {
      {"01ABCDEF01FF7F30", true, true, "\x82"},
      {"01ABCDEF01FF4130l", true, false, "A"},
      {"01abcdef01ff4130L\n", true, false, "A"},
      {"01ABCDEF01FF4130X", true, true, "A"},
      {"00ABCDEF01", false, false, ""},            // no characters
      {"02ABCDEF01FF4130FF41", false, false, ""},  // a character cut short
      {"01ABCDEG01FF4130", false, false, ""},      // not hexadecimal
      {"01ABCD", false, false, ""},
      {"01ABCDEF01+F4130", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SerialNumberState> s = parse_serial_file(c.text);
    // Must be fatal, as the lines below dereference the result.
    ASSERT_EQ(s.has_value(), c.reads);
    if (!c.reads) continue;
    EXPECT_EQ(s->forward_order, c.forward);
    EXPECT_EQ(s->display_text(), c.display);
  }
  // The length is hexadecimal, so 10 means sixteen characters; substr(10) below drops this header
  // of ten digits to reuse the triples.
  std::string sixteen = "10ABCDEF01";
  for (int i = 0; i < 16; ++i) sixteen += "393030";
  EXPECT_TRUE(parse_serial_file(sixteen).has_value());
  // Seventeen characters do not fit the table.
  EXPECT_FALSE(parse_serial_file("11ABCDEF01" + sixteen.substr(10) + "393030").has_value());
}

TEST(SerialNumberFileTest, OnlyARegularFileIsRead) {
  kv::testing::TempDir dir;
  const std::string path = dir.write_file("part.ser", "0200001000393830393930\n");
  ASSERT_TRUE(read_serial_file(path).has_value());
  EXPECT_EQ(read_serial_file(path)->display_text(), "89");
  EXPECT_FALSE(read_serial_file(dir.file("absent.ser")).has_value());
  EXPECT_FALSE(read_serial_file(dir.file("")).has_value());  // the folder itself
}

TEST(FlashClockDividerTest, TheDividerTable) {
  struct Case {
    std::int32_t hz;
    bool full;
    std::uint16_t divider;
  };
  // The divider is the clock over 1 MHz (full) or 2 MHz (half), rounded, less one. 2600000 full
  // rounds to 3 and gives 2; an exact half goes down, so 3000000 half is 1.5, then 1, and gives 0.
  // Zero and negative clocks give 0.
  for (const Case& c : {Case{48000000, false, 23}, Case{48000000, true, 47}, Case{3000000, false, 0},
                        Case{3200000, false, 1}, Case{1600000, true, 1}, Case{1500000, true, 0},
                        Case{2600000, true, 2}, Case{0, true, 0}, Case{-5000000, true, 0}}) {
    SCOPED_TRACE(std::to_string(c.hz) + (c.full ? " full" : " half"));
    EXPECT_EQ(flash_clock_divider_from_frequency(c.hz, c.full), c.divider);
  }
}

}  // namespace
}  // namespace kv::prog
