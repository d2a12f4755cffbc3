// The FLT square-root block and its root, the simulation build's
// TELVO_Sqrt_FLT: its special values through the block, and against the
// double root rounded once to single precision (what sqrtf gives) over a
// sample of every binade; the exhaustive sweep runs on demand:
//
//   simblocks_tests --gtest_also_run_disabled_tests --gtest_filter='*ExhaustiveSweep*'
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "block_test_support.h"
#include "telvo_sqrt.h"

namespace {

uint32_t bits_of(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

float float_of(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The correctly rounded root: exact in double, rounded once.
float rounded_root(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

constexpr uint32_t kFirstExact = 0x0C800000u;  // 2^-102
constexpr uint32_t kLargest = 0x7F7FFFFFu;

TEST(FloatRoot, TheBlockGivesTheSpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint32_t in, out;
  };
  const Case cases[] = {
      {bits_of(4.0f), bits_of(2.0f)}, {bits_of(0.25f), bits_of(0.5f)},
      {bits_of(-1.0f), 0x80000000u},  {bits_of(0.0f), 0u},
      {0x80000000u, 0x80000000u},     {bits_of(-inf), 0x80000000u},
      {0x80000001u, 0x80000000u},     {bits_of(inf), bits_of(inf)},
      {0x7FC00000u, 0x7FC00000u},     {bits_of(2.0f), bits_of(std::sqrt(2.0f))},
  };
  for (int width : {64, 32}) {
    auto block = sftest::compiled_block("TELVO_Sqrt_SF_FLT", width);
    ASSERT_TRUE(block);
    for (const Case& c : cases) {
      block->host.set_input<uint32_t>(0, c.in);
      ASSERT_TRUE(block->host.step().ok);
      EXPECT_EQ(block->host.output_value<uint32_t>(0), c.out) << std::hex << c.in;
    }
  }
}

TEST(FloatRoot, IsCorrectlyRoundedFrom2ToTheMinus102OverEveryBinade) {
  // 4096 values in each binade, its ends included.
  for (uint32_t binade = kFirstExact; binade <= kLargest; binade += 0x00800000u) {
    for (uint32_t k = 0; k <= 4096; ++k) {
      uint32_t bits = binade + std::min<uint32_t>(k * 0x800u, 0x007FFFFFu);
      float x = float_of(bits);
      ASSERT_EQ(bits_of(TELVO_Sqrt_FLT(x)), bits_of(rounded_root(x))) << std::hex << bits;
    }
  }
}

// Below 2^-102 the residual loses bits in single precision: the result
// stays within one unit in the last place.
TEST(FloatRoot, BelowThatItIsWithinOneUlp) {
  for (uint32_t bits = 1; bits < kFirstExact; bits += 0x1001u) {
    float x = float_of(bits);
    int64_t difference = static_cast<int64_t>(bits_of(TELVO_Sqrt_FLT(x))) - bits_of(rounded_root(x));
    ASSERT_LE(std::abs(difference), 1) << std::hex << bits;
  }
}

// Every float from 2^-102 to the largest: about 1.9e9 roots, some seconds
// on eight threads.
TEST(FloatRoot, DISABLED_ExhaustiveSweepEqualsTheRoundedRootFrom2ToTheMinus102) {
  unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::atomic<uint32_t> first_wrong{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (uint64_t bits = kFirstExact + t; bits <= kLargest; bits += threads) {
        float x = float_of(static_cast<uint32_t>(bits));
        if (bits_of(TELVO_Sqrt_FLT(x)) != bits_of(rounded_root(x))) {
          uint32_t none = 0;
          first_wrong.compare_exchange_strong(none, static_cast<uint32_t>(bits));
          return;
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(first_wrong.load(), 0u) << "wrong root of the float with the bits " << std::hex
                                    << first_wrong.load();
}

}  // namespace
