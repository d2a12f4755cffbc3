// The arithmetic helpers on unsigned values.
#include "kv/prog/support/word_arithmetic.h"

#include <gtest/gtest.h>

namespace prog_support_test {
namespace {

using namespace kv::prog;

// The high word comes first in make_long. 0x8000, 0x80000000 and 0xFFFFFFFF would be negative as
// signed values of their width, so a signed comparison would pick the wrong side.
TEST(WordArithmeticTest, WordsAndLongsCompareAsUnsignedValues) {
  EXPECT_EQ(make_long(0x1234, 0xABCD), 0x1234ABCDu);
  EXPECT_EQ(make_long(0xFFFF, 0), 0xFFFF0000u);
  EXPECT_EQ(max_word(0x8000, 0x7FFF), 0x8000);
  EXPECT_EQ(min_word(0x8000, 0x7FFF), 0x7FFF);
  EXPECT_EQ(max_long(0x80000000u, 1), 0x80000000u);
  EXPECT_EQ(min_long(0xFFFFFFFFu, 0x7FFFFFFFu), 0x7FFFFFFFu);
}

}  // namespace
}  // namespace prog_support_test
