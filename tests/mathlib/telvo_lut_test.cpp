// One- and two-dimensional look-up tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "kora_reference.h"
#include "sweep.h"
#include "telvo_lut1d.h"
#include "telvo_lut2d.h"

namespace {

static_assert(offsetof(TELVO_Lut1DParams_F16, table) == sizeof(void*));
static_assert(sizeof(TELVO_Lut1DParams_F16::shift) == 2 && sizeof(TELVO_Lut1DParams_F32::shift) == 4);
static_assert(offsetof(TELVO_Lut2DParams_F16, shift2) == 2 &&
              offsetof(TELVO_Lut2DParams_F16, table) == sizeof(void*));
static_assert(offsetof(TELVO_Lut2DParams_F32, shift2) == 4 && offsetof(TELVO_Lut2DParams_F32, table) == 8);
static_assert(offsetof(TELVO_Lut2DParams_FLT, table) == 8);

// A full-range table of 2^(shift+1) + 1 entries, exactly as long as it must
// be, so that AddressSanitizer sees any read past either end.
template <class T>
struct FullTable {
  std::vector<T> entries;
  const T* zero() const { return entries.data() + (entries.size() - 1) / 2; }
};

FullTable<int16_t> f16_table(unsigned shift) {
  FullTable<int16_t> t;
  auto values = sweep::random_values(16, (size_t{2} << shift) + 1, 900 + shift);
  for (auto v : values) t.entries.push_back(static_cast<int16_t>(v));
  return t;
}

TEST(Lut1D, F16EveryInputMatchesTheFlooredInterpolation) {
  for (unsigned shift : {0u, 2u, 5u, 15u}) {
    auto table = f16_table(shift);
    TELVO_Lut1DParams_F16 p{static_cast<uint16_t>(shift), table.zero()};
    sweep::Failures failures;
    for (int x = INT16_MIN; x <= INT16_MAX; ++x) {
      int64_t i = ref::shr(x, 15 - shift);
      int64_t f = ref::wrap(ref::Wide{x} * ref::pow2(shift), 16) & 0x7FFF;
      int64_t y0 = table.zero()[i], y1 = table.zero()[i + 1];
      int64_t want = ref::wrap(y0 + ref::floor_div(ref::Wide{f} * (y1 - y0), 32768), 16);
      int64_t got = TELVO_Lut1D_F16(static_cast<int16_t>(x), &p);
      if (got != want)
        failures.add("x " + sweep::hex(x, 16) + ": " + sweep::hex(got, 16) + " want " + sweep::hex(want, 16));
    }
    EXPECT_EQ(failures.count(), 0u) << "shift " << shift << ": " << failures.summary();
  }
}

TEST(Lut1D, IntervalIndexAndFractionExamples) {
  // shift 2: intervals of 0.25; table[-4] belongs to -1.0, table[4] to 1.0.
  const int16_t entries[] = {-400, -300, -200, -100, 0, 1000, 2001, 3000, 4000};
  TELVO_Lut1DParams_F16 p{2, entries + 4};
  EXPECT_EQ(TELVO_Lut1D_F16(0x2000, &p), 1000);                        // i = 1, f = 0: the entry exactly
  EXPECT_EQ(TELVO_Lut1D_F16(0x3000, &p), 1500);                        // f = 0x4000: the midpoint, truncated
  EXPECT_EQ(TELVO_Lut1D_F16(INT16_MIN, &p), -400);                     // table[-4] (and table[-3] with f = 0)
  EXPECT_EQ(TELVO_Lut1D_F16(static_cast<int16_t>(0xB000), &p), -250);  // -0.625: halfway from table[-3]
  EXPECT_EQ(TELVO_Lut1D_F16(INT16_MAX, &p), 3999);                     // just below table[4]

  // F32: the slope sees only the upper 16 bits, the base entry is exact.
  const int32_t close[] = {0x12340000, 0x1234FFFF, 0x12360000};
  TELVO_Lut1DParams_F32 q{1, close};
  EXPECT_EQ(TELVO_Lut1D_F32(0x20000000, &q), 0x12340000);  // halfway, but no visible slope
  EXPECT_EQ(TELVO_Lut1D_F32(0x60000000, &q), 0x1234FFFF + 0x10000);
  EXPECT_EQ(TELVO_Lut1D_F32(0x40000000, &q), 0x1234FFFF);

  // FLT: -0.25 with shift 2 is t = -1: the interval below with f = 1, so the
  // result is table[-1] reached from table[-2].
  const float fl[] = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f};
  TELVO_Lut1DParams_FLT r{2, fl + 2};
  EXPECT_EQ(TELVO_Lut1D_FLT(-0.25f, &r), -1.0f);
  EXPECT_EQ(TELVO_Lut1D_FLT(0.375f, &r), 1.5f);
  EXPECT_EQ(TELVO_Lut1D_FLT(-0.125f, &r), -0.5f);
}

TEST(Lut1D, F32MatchesTheUpperHalfSlopeModel) {
  for (unsigned shift : {0u, 3u, 8u}) {
    std::vector<int32_t> entries;
    for (auto v : sweep::random_values(32, (size_t{2} << shift) + 1, 950 + shift))
      entries.push_back(static_cast<int32_t>(v));
    TELVO_Lut1DParams_F32 p{shift, entries.data() + (entries.size() - 1) / 2};
    sweep::Failures failures;
    for (auto x : sweep::random_values(32, 200000, 960 + shift)) {
      int64_t i = ref::shr(x, 31 - shift);
      int64_t f = ref::shr(ref::wrap(ref::Wide{x} * ref::pow2(shift), 32), 16) & 0x7FFF;
      int64_t y0 = p.table[i], y1 = p.table[i + 1];
      int64_t want = ref::wrap(y0 + 2 * f * (ref::shr(y1, 16) - ref::shr(y0, 16)), 32);
      int64_t got = TELVO_Lut1D_F32(static_cast<int32_t>(x), &p);
      if (got != want)
        failures.add("x " + sweep::hex(x, 32) + ": " + sweep::hex(got, 32) + " want " + sweep::hex(want, 32));
    }
    EXPECT_EQ(failures.count(), 0u) << "shift " << shift << ": " << failures.summary();
  }
}

// The bilinear surface z = 0.5 x1 + 0.25 x2 + 0.125 x1 x2 sampled on the grid
// (rows: first input from -1 to 1; columns: second input from 0 to 1).
double surface(double x1, double x2) { return 0.5 * x1 + 0.25 * x2 + 0.125 * x1 * x2; }

TEST(Lut2D, ExactOnTheGridAndBilinearBetween) {
  const unsigned s1 = 2, s2 = 3;
  const int rows = (2 << s1) + 1, n = (1 << s2) + 1;
  std::vector<int16_t> t16(rows * n);
  std::vector<int32_t> t32(rows * n);
  std::vector<float> tf(rows * n);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < n; ++c) {
      double z = surface((r - (rows - 1) / 2) * std::ldexp(1.0, -int(s1)), c * std::ldexp(1.0, -int(s2)));
      t16[r * n + c] = static_cast<int16_t>(std::floor(std::ldexp(z, 15)));
      t32[r * n + c] = static_cast<int32_t>(std::floor(std::ldexp(z, 31)));
      tf[r * n + c] = static_cast<float>(z);
    }
  size_t origin = ((rows - 1) / 2) * n;
  TELVO_Lut2DParams_F16 p16{s1, s2, t16.data() + origin};
  TELVO_Lut2DParams_F32 p32{s1, s2, t32.data() + origin};
  TELVO_Lut2DParams_FLT pf{s1, s2, tf.data() + origin};

  // On the grid (f1 = f2 = 0) every format returns the entry itself.
  EXPECT_EQ(TELVO_Lut2D_F16(0x2000, 0x1000, &p16), p16.table[1 * n + 1]);
  EXPECT_EQ(TELVO_Lut2D_F16(INT16_MIN, 0, &p16), p16.table[-4 * n]);
  EXPECT_EQ(TELVO_Lut2D_F32(-0x20000000, 0x70000000, &p32), p32.table[-1 * n + 7]);
  EXPECT_EQ(TELVO_Lut2D_FLT(0.75f, 0.5f, &pf), pf.table[3 * n + 4]);

  // Between the grid points the result follows the surface (which is
  // bilinear, so only the truncations remain).
  sweep::Failures failures;
  auto x1s = sweep::random_values(16, 3000, 970), x2s = sweep::random_values(16, 3000, 971);
  for (size_t k = 0; k < x1s.size(); ++k) {
    int16_t x1 = static_cast<int16_t>(x1s[k]), x2 = static_cast<int16_t>(x2s[k] & 0x7FFF);
    double want = surface(std::ldexp(x1, -15), std::ldexp(x2, -15));
    double got16 = std::ldexp(TELVO_Lut2D_F16(x1, x2, &p16), -15);
    double got32 = std::ldexp(TELVO_Lut2D_F32(x1 * 65536, x2 * 65536, &p32), -31);
    double gotf = TELVO_Lut2D_FLT(float(std::ldexp(x1, -15)), float(std::ldexp(x2, -15)), &pf);
    if (std::abs(got16 - want) > 4 * std::ldexp(1.0, -15) || std::abs(got32 - want) > std::ldexp(1.0, -14) ||
        std::abs(gotf - want) > 1e-6)
      failures.add("x1 " + std::to_string(x1) + " x2 " + std::to_string(x2));
    // And bit for bit: F16 interpolates in Q31 along the first input, then
    // between the upper halves; F32 takes the upper halves in both steps.
    int64_t i = ref::shr(x1, 15 - s1), j = ref::shr(x2, 15 - s2);
    int64_t f1 = ref::wrap(ref::Wide{x1} * ref::pow2(s1), 16) & 0x7FFF,
            f2 = ref::wrap(ref::Wide{x2} * ref::pow2(s2), 16) & 0x7FFF;
    const int16_t* e = p16.table + i * n + j;
    int64_t a = ref::wrap(ref::Wide{e[0]} * 65536 + 2 * f1 * (e[n] - e[0]), 32);
    int64_t b = ref::wrap(ref::Wide{e[1]} * 65536 + 2 * f1 * (e[n + 1] - e[1]), 32);
    int64_t want16 = ref::shr(ref::wrap(a + 2 * f2 * (ref::shr(b, 16) - ref::shr(a, 16)), 32), 16);
    if (TELVO_Lut2D_F16(x1, x2, &p16) != want16) failures.add("F16 model at x1 " + std::to_string(x1));
    const int32_t* g = p32.table + i * n + j;
    auto step = [](int64_t base, int64_t other, int64_t f) {
      return ref::wrap(base + 2 * f * (ref::shr(other, 16) - ref::shr(base, 16)), 32);
    };
    int64_t want32 = step(step(g[0], g[n], f1), step(g[1], g[n + 1], f1), f2);
    if (TELVO_Lut2D_F32(x1 * 65536, x2 * 65536, &p32) != want32)
      failures.add("F32 model at x1 " + std::to_string(x1));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();

  // A negative second input reads the preceding row's last interval.
  EXPECT_EQ(TELVO_Lut2D_F16(0, static_cast<int16_t>(-0x1000), &p16), p16.table[-1]);
}

}  // namespace
