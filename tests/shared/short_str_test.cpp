/*
 * Checks fixed-capacity strings that cut text which does not fit, and their packed form with a
 * leading length byte.
 */
#include "kv/short_str.h"

#include <gtest/gtest.h>

#include <string>

#include "kv/packed.h"

namespace {

TEST(ShortStr, CutsAtItsCapacity) {
  const std::string long_text(300, 'x');
  kv::ShortStr255 a = long_text;
  EXPECT_EQ(a.size(), 255u);
  EXPECT_TRUE(a.full());
  kv::ShortStr50 b = a;
  EXPECT_EQ(b.size(), 50u);
  // The terminator follows the 50 characters, so c_str works on a full string too.
  EXPECT_EQ(b.c_str()[50], '\0');
  kv::ShortStr<4> c = "abcdef";
  EXPECT_EQ(c, "abcd");
}

TEST(ShortStr, AppendStopsWhenFull) {
  kv::ShortStr<5> s = "abc";
  s += "defg";
  EXPECT_EQ(s, "abcde");
  s += 'z';
  EXPECT_EQ(s, "abcde");
  s.resize(2);
  EXPECT_EQ(s, "ab");
  // Growth stops at the capacity of 5, so three fill characters are added, not seven.
  s.resize(9, '-');
  EXPECT_EQ(s, "ab---");
}

TEST(ShortStr, ConcatenationGivesALongStringThatCutsOnAssignment) {
  kv::ShortStr<6> a = "abc";
  // Joining yields a std::string and loses nothing; the nine characters are cut to six when
  // assigned back.
  std::string joined = a + "defghi";
  EXPECT_EQ(joined, "abcdefghi");
  a = a + "defghi";
  EXPECT_EQ(a, "abcdef");
  EXPECT_EQ("x" + kv::ShortStr50("y"), "xy");
  EXPECT_EQ(kv::ShortStr50("p") + kv::ShortStr255("q"), "pq");
}

TEST(ShortStr, ComparesByText) {
  kv::ShortStr255 a = "abc";
  kv::ShortStr50 b = "abc";
  EXPECT_TRUE(a == b);
  EXPECT_TRUE("abc" == a);
  EXPECT_TRUE(a != "abd");
  EXPECT_TRUE(a < kv::ShortStr50("abd"));
  kv::ShortStr255 empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(PackedShortStr, HasTheLengthByteLayout) {
  // One length byte plus the capacity: 1 + 255 = 256.
  KV_CHECK_RECORD(kv::PackedShortStr<255>, 256);
  KV_CHECK_RECORD(kv::PackedShortStr<50>, 51);
  kv::PackedShortStr<50> p{};
  p.assign(std::string(80, 'n'));
  EXPECT_EQ(p.length, 50);
  EXPECT_EQ(p.value(), std::string(50, 'n'));
  p.length = 200;  // corrupt length byte from a peer
  // The view limits a length of 200 to the capacity of 50, so it does not read past the
  // characters.
  EXPECT_EQ(p.view().size(), 50u);
}

}  // namespace
