// The table and array wrappers with their data against an inaccessible page
// on either side, called with what a host that skipped the checks could
// pass: entry indices, shifts and counts beyond the data, and inputs far
// outside the table. A read or write outside the data faults at once; the
// results must still come from the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "guarded_array.h"
#include "telvo_log.h"
#include "telvo_vmin.h"
#include "telvo_wrappers.h"

namespace {

using sftest::GuardedArray;
using sftest::GuardSide;

// Every test repeats all its cases for each side, because running off the end and running off the
// front need the guard at different places.
constexpr GuardSide kSides[] = {GuardSide::after, GuardSide::before};
// A single entry has no neighbour to interpolate with. The lengths 2, 3, 5, 9 and 17 are a power
// of two plus one; 40 is not.
const uint32_t kLengths[] = {1, 2, 3, 5, 9, 17, 40};

// Entry indices and shifts inside and beyond: a checkless host passes any.
std::vector<int32_t> entries_for(uint32_t length) {
  // The signed copy lets n - 1 and the negative entries work as plain integers. For length 5 the
  // list starts 0, 2, 4, 5, 12. Every value fits 16 bits, so the casts to F16 in the tests change
  // none.
  int32_t n = static_cast<int32_t>(length);
  return {0, n / 2, n - 1, n, n + 7, -1, -40, INT16_MAX, INT16_MIN};
}

// C++ leaves a shift by a negative count, or by 32 and more on a 32-bit value, undefined, so the
// wrappers have to bound 40, -1 and INT16_MIN before they shift.
const int32_t kShifts[] = {0, 1, 2, 3, 15, 16, 30, 31, 40, -1, INT16_MIN};

std::vector<int16_t> inputs16(int step) {
  std::vector<int16_t> x;
  // The counter is an int: an int16_t could never exceed INT16_MAX and the loop would not end. A
  // step of 97 gives 676 values; the list after it adds the upper end and the values around zero,
  // which the step may miss.
  for (int v = INT16_MIN; v <= INT16_MAX; v += step) x.push_back(static_cast<int16_t>(v));
  for (int v : {INT16_MIN, -1, 0, 1, INT16_MAX}) x.push_back(static_cast<int16_t>(v));
  return x;
}

// The seed is fixed, so every call returns the same 605 values and a failure can be repeated. The
// cast maps the upper half of the generator's range to negative numbers.
std::vector<int32_t> inputs32() {
  std::vector<int32_t> x = {INT32_MIN, -1, 0, 1, INT32_MAX};
  std::mt19937 rng(32);
  for (int k = 0; k < 600; ++k) x.push_back(static_cast<int32_t>(rng()));
  return x;
}

std::vector<float> inputs_flt(int random_count) {
  const float inf = std::numeric_limits<float>::infinity();
  // The values from 3e9 upwards, on both sides of zero, do not fit an int32_t, and converting them
  // unclamped would be undefined. 1e-40 is subnormal. There is no NaN among the inputs.
  std::vector<float> x = {-inf,   -3.4e38f, -1e10f, -3e9f, -1.0f, -0.5f, -1e-40f, -0.0f,   0.0f,
                          1e-40f, 0.25f,    0.999f, 1.0f,  2.0f,  3e9f,  1e10f,   3.4e38f, inf};
  std::mt19937 rng(33);
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  for (int k = 0; k < random_count; ++k) x.push_back(value(rng));
  return x;
}

// Integer tables use the full range of their type, so neighbouring entries may differ by more than
// the type can hold; float tables stay between -1 and 1.
template <typename T>
std::vector<T> table_values(uint32_t length, std::mt19937& rng) {
  std::vector<T> values(length);
  for (T& v : values) {
    if constexpr (std::is_same_v<T, FLT>)
      v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    else
      v = static_cast<T>(rng());
  }
  return values;
}

// An interpolated value lies between two entries: within the table's
// range (F32 interpolates with the entries' upper halves, so within 2^16).
template <typename T>
void expect_within(T got, const std::vector<T>& values) {
  // The table must not be empty, as both iterators are dereferenced. The conditions are written so
  // that a NaN result fails them.
  auto [low, high] = std::minmax_element(values.begin(), values.end());
  if constexpr (std::is_same_v<T, FLT>) {
    EXPECT_TRUE(got >= *low - 1e-6f && got <= *high + 1e-6f) << got;
  } else {
    // The bounds are computed in double, so a lowest entry of INT32_MIN minus the slack cannot
    // overflow. F32 entries from -100000 to 50000 allow results from -165536 to 115536.
    double slack = std::is_same_v<T, F32> ? 65536.0 : 0.0;
    EXPECT_TRUE(got >= *low - slack && got <= *high + slack) << got;
  }
}

TEST(TableGuard, OneDimensionalTablesAreReadInsideTheirData) {
  std::mt19937 rng(1);
  for (GuardSide side : kSides) {
    for (uint32_t length : kLengths) {
      // The plain vectors remain as the reference for the range check; the wrappers see only the
      // guarded copies.
      std::vector<F16> v16 = table_values<F16>(length, rng);
      std::vector<F32> v32 = table_values<F32>(length, rng);
      std::vector<FLT> vflt = table_values<FLT>(length, rng);
      GuardedArray<F16> t16(v16, side);
      GuardedArray<F32> t32(v32, side);
      GuardedArray<FLT> tflt(vflt, side);
      for (int32_t entry : entries_for(length)) {
        for (int32_t shift : kShifts) {
          SCOPED_TRACE(::testing::Message()
                       << "length " << length << " entry " << entry << " shift " << shift);
          for (int16_t x : inputs16(97)) {
            // `out` starts without a value, so the wrapper has to write it for every input, even
            // when entry and shift make no sense.
            F16 out;
            TELVO_Lut1D_w_F16(x, static_cast<F16>(shift), t16.data(), length, static_cast<F16>(entry), &out);
            expect_within(out, v16);
          }
          for (int32_t x : inputs32()) {
            F32 out;
            TELVO_Lut1D_w_F32(x, shift, t32.data(), length, entry, &out);
            expect_within(out, v32);
          }
          for (float x : inputs_flt(300)) {
            FLT out;
            TELVO_Lut1D_w_FLT(x, shift, tflt.data(), length, entry, &out);
            expect_within(out, vflt);
          }
        }
      }
    }
  }
}

TEST(TableGuard, TwoDimensionalTablesAreReadInsideTheirData) {
  std::mt19937 rng(2);
  // 4, 9 and 25 are square tables and 15 is 3 by 5. 5 and 26 hold one entry more than a full
  // square, and 1 and 2 are too small for two rows of two.
  const uint32_t lengths[] = {1, 2, 4, 5, 9, 15, 25, 26, 60};
  for (GuardSide side : kSides) {
    for (uint32_t length : lengths) {
      std::vector<F16> v16 = table_values<F16>(length, rng);
      std::vector<FLT> vflt = table_values<FLT>(length, rng);
      GuardedArray<F16> t16(v16, side);
      GuardedArray<FLT> tflt(vflt, side);
      for (int32_t entry : entries_for(length)) {
        // Shorter shift lists than kShifts keep the nested loops affordable, yet still include
        // zero, ordinary, too large and negative shifts.
        for (int32_t shift1 : {0, 1, 3, 16, -1}) {
          for (int32_t shift2 : {0, 1, 2, 31, -1}) {
            SCOPED_TRACE(::testing::Message() << "length " << length << " entry " << entry << " shifts "
                                              << shift1 << " " << shift2);
            // The first input takes five values, both extremes among them, while the second sweeps
            // its range.
            for (int16_t x1 :
                 {int16_t{INT16_MIN}, int16_t{-9000}, int16_t{0}, int16_t{12345}, int16_t{INT16_MAX}})
              for (int16_t x2 : inputs16(997)) {
                F16 out;
                TELVO_Lut2D_w_F16(x1, x2, static_cast<F16>(shift1), static_cast<F16>(shift2), t16.data(),
                                  length, static_cast<F16>(entry), &out);
                expect_within(out, v16);
              }
            for (float x1 : {-1e30f, -1.0f, 0.0f, 0.7f, 1e30f})
              for (float x2 : inputs_flt(40)) {
                FLT out;
                TELVO_Lut2D_w_FLT(x1, x2, shift1, shift2, tflt.data(), length, entry, &out);
                expect_within(out, vflt);
              }
          }
        }
      }
    }
  }
}

// Counts beyond the ports' widths examine and write the width alone.
TEST(TableGuard, ArrayBlocksStayInsideTheirPortsWhateverTheCount) {
  std::mt19937 rng(3);
  for (GuardSide side : kSides) {
    std::vector<F16> v16 = table_values<F16>(256, rng);
    std::vector<F32> v32 = table_values<F32>(256, rng);
    std::vector<FLT> vflt = table_values<FLT>(256, rng);
    GuardedArray<F16> a16(v16, side);
    GuardedArray<F32> a32(v32, side);
    GuardedArray<FLT> aflt(vflt, side);
    for (uint32_t count : {0u, 1u, 2u, 255u, 256u, 257u, 65535u, 0xFFFFFFFFu}) {
      uint16_t index16;
      uint32_t index32, index_flt;
      // The 16-bit wrapper gets the count cut to its low 16 bits, so 0xFFFFFFFF arrives as 65535,
      // still beyond the 256 elements.
      TELVO_VMin_w_F16(a16.data(), static_cast<uint16_t>(count), &index16);
      TELVO_VMin_w_F32(a32.data(), count, &index32);
      TELVO_VMin_w_FLT(aflt.data(), count, &index_flt);
      uint32_t examined = std::min(count, 256u);
      // The expected count goes through the same two steps in the same order, first the cut to 16
      // bits and then the limit of 256. The library function runs on the unguarded copy.
      EXPECT_EQ(index16, TELVO_VMin_F16(v16.data(), static_cast<uint16_t>(std::min<uint32_t>(
                                                        static_cast<uint16_t>(count), 256u))))
          << count;
      EXPECT_EQ(index32, TELVO_VMin_F32(v32.data(), examined)) << count;
      EXPECT_EQ(index_flt, TELVO_VMin_FLT(vflt.data(), examined)) << count;
    }
    // The values are all positive, so their logarithms are finite and can be compared with ==.
    std::vector<FLT> values(4096);
    for (FLT& v : values) v = std::uniform_real_distribution<float>(0.001f, 1000.0f)(rng);
    // The 7s show any element left unwritten: count 0 comes first and must turn the whole output
    // to zero.
    GuardedArray<FLT> in(values, side), out(std::vector<FLT>(4096, 7.0f), side);
    for (uint32_t count : {0u, 3u, 4095u, 4096u, 4097u, 0xFFFFFFFFu}) {
      TELVO_VLog10_w_FLT(in.data(), count, out.data());
      // Counts of 4097 and 0xFFFFFFFF both convert 4096 elements. With count 3, elements 3 to 4095
      // must be zero.
      uint32_t converted = std::min(count, 4096u);
      for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(out[i], i < converted ? TELVO_Log10_FLT(values[i], &flttelvoLog10Coef) : 0.0f)
            << "count " << count << " element " << i;
    }
  }
}

}  // namespace
