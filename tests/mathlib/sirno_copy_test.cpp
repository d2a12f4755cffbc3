// The block copy moves bit patterns: NaN payloads (signalling ones too),
// negative zero and subnormals arrive unchanged; nothing past N is written.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "sirno_copy.h"

namespace {

TEST(SirnoCopy, CopiesTheBitPatternsOfTheFirstNValues) {
  const std::vector<uint32_t> patterns = {0x7f800001u, 0xffc00123u, 0x80000000u, 0x00000001u,
                                          0x7f800000u, 0x3f800000u, 0xff812345u, 0x807fffffu};
  std::vector<float> source;
  for (uint32_t p : patterns) source.push_back(std::bit_cast<float>(p));
  for (uint32_t n : {0u, 1u, 7u, 8u}) {
    std::vector<float> destination(patterns.size() + 1, 42.0f);
    SIRNO_Copy_FLT(source.data(), destination.data(), n);
    for (uint32_t i = 0; i < destination.size(); ++i) {
      uint32_t expected = i < n ? patterns[i] : std::bit_cast<uint32_t>(42.0f);
      EXPECT_EQ(std::bit_cast<uint32_t>(destination[i]), expected) << "N = " << n << ", value " << i;
    }
  }
}

}  // namespace
