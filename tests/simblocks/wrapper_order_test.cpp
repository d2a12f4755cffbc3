// Each wrapper of the general-function blocks called by name, as generated
// code calls it: its arguments in the block's order land in the library
// call where the block tables put them. Random values make every argument
// tell from the others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"
#include "telvo_cos.h"
#include "telvo_hyst.h"
#include "telvo_integratortr.h"
#include "telvo_limit.h"
#include "telvo_log.h"
#include "telvo_lut1d.h"
#include "telvo_lut2d.h"
#include "telvo_ramp.h"
#include "telvo_sign.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_sqrt.h"
#include "telvo_tan.h"
#include "telvo_vectorlimit.h"
#include "telvo_vmin.h"
#include "telvo_wrappers.h"

namespace {

using Rng = std::mt19937;

// Floats are drawn from -1 up to 1. An integer type takes the generator's 32 bits cut to its
// width, so a 16-bit value can be anything from -32768 to 32767; a type wider than 32 bits would
// get 0 to 4294967295.
template <typename T>
T any(Rng& rng) {
  if constexpr (std::is_same_v<T, FLT>) {
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  } else {
    return static_cast<T>(rng());
  }
}

// Equal values, NaNs included: the float blocks give the library's bits.
template <typename T>
bool same(T a, T b) {
  // A NaN is unequal even to itself, so two NaNs need a test of their own; a NaN on one side alone
  // still counts as a difference.
  if constexpr (std::is_same_v<T, FLT>) return a == b || (std::isnan(a) && std::isnan(b));
  return a == b;
}

// The std::function hides the differing signatures, so that wrappers of different shapes fit one
// list. The generator belongs to the caller and moves on with each draw, which is why repeated
// checks see new arguments.
struct WrapperCase {
  const char* wrapper;
  std::function<void(Rng&)> check;  // one call with random arguments
};

// For library functions that take a coefficient table. The wrapper has no such argument and must
// supply the table itself, so a wrapper that used another table would differ from the direct call
// made here.
template <typename T, typename Table>
WrapperCase one_input(const char* name, void (*wrapper)(T, T*), T (*function)(T, const Table*),
                      const Table* table) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), out;
            wrapper(x, &out);
            EXPECT_TRUE(same(out, function(x, table))) << x;
          }};
}

// The overload for functions without a table; the number of arguments in the list at the end
// selects between the two.
template <typename T>
WrapperCase one_input(const char* name, void (*wrapper)(T, T*), T (*function)(T)) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), out;
            wrapper(x, &out);
            EXPECT_TRUE(same(out, function(x))) << x;
          }};
}

// The library returns the pair in one structure, the wrapper through two pointers. The first
// member must arrive at the first pointer and the second at the other, so exchanged outputs are
// caught whenever the two values differ.
template <typename T, typename V, typename Table>
WrapperCase sine_cosine(const char* name, void (*wrapper)(T, T*, T*), void (*function)(T, V*, const Table*),
                        const Table* table) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), sine, cosine;
            V want;
            wrapper(x, &sine, &cosine);
            function(x, &want, table);
            EXPECT_TRUE(same(sine, want.first) && same(cosine, want.second)) << x;
          }};
}

// Both sides take y before x. As the two are drawn independently, a wrapper that exchanged them
// would give another angle for nearly any draw.
template <typename T>
WrapperCase atan_yx(const char* name, void (*wrapper)(T, T, T*), T (*function)(T, T)) {
  return {name, [=](Rng& rng) {
            T y = any<T>(rng), x = any<T>(rng), out;
            wrapper(y, x, &out);
            EXPECT_TRUE(same(out, function(y, x)));
          }};
}

// The wrapper takes the upper limit before the lower one. The structure's fields are set by name,
// so this check does not lean on their order. The upper value may be drawn below the lower; both
// sides then receive the same pair, and only their agreement is tested.
template <typename T, typename P>
WrapperCase limit(const char* name, void (*wrapper)(T, T*, T, T), T (*function)(T, const P*)) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), upper = any<T>(rng), lower = any<T>(rng), out;
            wrapper(x, &out, upper, lower);
            P s{};
            s.lowerLimit = lower;
            s.upperLimit = upper;
            EXPECT_TRUE(same(out, function(x, &s)));
          }};
}

// Serves the lower and the upper limit alike, as both parameter structures are initialised from a
// single value.
template <typename T, typename P>
WrapperCase one_limit(const char* name, void (*wrapper)(T, T*, T), T (*function)(T, const P*)) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), limit = any<T>(rng), out;
            wrapper(x, &out, limit);
            P s{limit};
            EXPECT_TRUE(same(out, function(x, &s)));
          }};
}

// The wrapper receives the old state as its second argument and hands the new one back through its
// second output, whereas the library function keeps the state in its structure.
template <typename T, typename P>
WrapperCase hysteresis(const char* name, void (*wrapper)(T, T, T, T, T, T, T*, T*), T (*function)(T, P*)) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), state = any<T>(rng), out1, out2;
            P s{any<T>(rng), any<T>(rng), any<T>(rng), any<T>(rng), state};
            // The wrapper has to run first: the library call below may change s.state, and the
            // wrapper must start from the same old state, kept in the local variable. The
            // thresholds and values are passed by field name, which ties each argument position to
            // its field.
            wrapper(x, state, s.upperThreshold, s.lowerThreshold, s.highValue, s.lowValue, &out1, &out2);
            T want = function(x, &s);
            EXPECT_TRUE(same(out1, want) && same(out2, s.state));
          }};
}

template <typename T, typename P>
WrapperCase ramp(const char* name, void (*wrapper)(T, T, T, T, T*, T*), T (*function)(T, P*)) {
  return {name, [=](Rng& rng) {
            T target = any<T>(rng), out1, out2;
            P s{any<T>(rng), any<T>(rng), any<T>(rng)};
            // Here the old state is read straight from the structure, so this call must stay ahead
            // of the library call, which updates s.state in place. Afterwards s.state is the new
            // state that the second output has to match.
            wrapper(target, s.state, s.rampUp, s.rampDown, &out1, &out2);
            T want = function(target, &s);
            EXPECT_TRUE(same(out1, want) && same(out2, s.state));
          }};
}

// The accumulator has a type of its own, apart from that of the input and the gain. Two state
// values go through the wrapper, the accumulator and the previous input, and both come back as
// outputs.
template <typename T, typename Acc, typename P>
WrapperCase integrator(const char* name, void (*wrapper)(T, Acc, T, T, uint16_t, T*, Acc*, T*),
                       T (*function)(T, P*)) {
  return {name, [=](Rng& rng) {
            T x = any<T>(rng), out1, out3;
            Acc out2;
            // The shift is kept to 0 to 3, unlike the other fields, which take whatever any()
            // draws.
            P s{any<Acc>(rng), any<T>(rng), any<T>(rng), static_cast<uint16_t>(rng() % 4)};
            // Accumulator and previous input are passed by value before the library call
            // overwrites them in s; the comparison below then reads their updated values from s.
            wrapper(x, s.acc, s.prevInput, s.gain, s.shift, &out1, &out2, &out3);
            T want = function(x, &s);
            EXPECT_TRUE(same(out1, want) && same(out2, s.acc) && same(out3, s.prevInput));
          }};
}

// The limit is not negative, so that some vectors are scaled and some not.
template <typename T, typename V, typename P>
WrapperCase vector_limit(const char* name, void (*wrapper)(T, T, T, T*, T*, uint8_t*),
                         int (*function)(V*, const V*, const P*)) {
  return {name, [=](Rng& rng) {
            V in{any<T>(rng), any<T>(rng)}, want;
            T limit = any<T>(rng);
            limit = limit < 0 ? static_cast<T>(-(limit + 1)) : limit;
            P s{limit};
            T out1, out2;
            // The flag starts at 7, which is neither of the two valid results, so a wrapper that
            // never wrote it would fail the comparison.
            uint8_t out3 = 7;
            wrapper(in.first, in.second, limit, &out1, &out2, &out3);
            int flag = function(&want, &in, &s);
            EXPECT_TRUE(same(out1, want.first) && same(out2, want.second));
            EXPECT_EQ(out3, flag != 0 ? 1 : 0);
          }};
}

// The shifts are int16 or int32 run-time parameters in the fields' widths.
template <typename T, typename S, typename P>
WrapperCase shifted(const char* name, void (*wrapper)(T, T, T, T, S, S, T, T*),
                    T (*function)(T, T, const P*)) {
  return {name, [=](Rng& rng) {
            // The shifts are limited to 0 to 2 and cast to the fields' own types, since a braced
            // initialiser does not allow a narrowing conversion. The call below casts them again
            // to S, the type in the wrapper's signature.
            P s{any<T>(rng), any<T>(rng), static_cast<decltype(s.sumShift)>(rng() % 3),
                static_cast<decltype(s.diffShift)>(rng() % 3), any<T>(rng)};
            T y = any<T>(rng), x = any<T>(rng), out;
            wrapper(y, x, s.kSum, s.kDiff, static_cast<S>(s.sumShift), static_cast<S>(s.diffShift),
                    s.phaseOffset, &out);
            EXPECT_EQ(out, function(y, x, &s));
          }};
}

// The float form has no shifts, so its wrapper has two arguments fewer and does not fit the
// template above.
WrapperCase shifted_flt() {
  return {"TELVO_AtanYXShifted_w_FLT", [](Rng& rng) {
            TELVO_AtanYXShiftedParams_FLT s{any<FLT>(rng), any<FLT>(rng), any<FLT>(rng)};
            FLT y = any<FLT>(rng), x = any<FLT>(rng), out;
            TELVO_AtanYXShifted_w_FLT(y, x, s.kSum, s.kDiff, s.phaseOffset, &out);
            EXPECT_TRUE(same(out, TELVO_AtanYXShifted_FLT(y, x, &s)));
          }};
}

// The shift, the table with its count and the entry index, in that order;
// a table that covers every fixed-point input, so that nothing is confined.
template <typename T, typename S, typename P>
WrapperCase lut1d(const char* name, void (*wrapper)(T, S, const T*, uint32_t, S, T*),
                  T (*function)(T, const P*)) {
  // The wrapper takes the whole table with its count of 9 and the entry index 4, while the library
  // structure holds a pointer already moved to entry 4. That is the middle entry, with four on
  // either side, so a negative input still reads inside the table. A wrapper that confused the
  // shift 2 with the index 4 would read other entries.
  return {name, [=](Rng& rng) {
            std::vector<T> table(9);
            for (T& e : table) e = any<T>(rng);
            T x = any<T>(rng), out;
            wrapper(x, 2, table.data(), 9, 4, &out);
            P s{2, table.data() + 4};
            EXPECT_TRUE(same(out, function(x, &s)));
          }};
}

// Rows of 2^2 + 1 entries, x1 over rows -2 to 1 from row 2, x2 from 0 up.
WrapperCase lut2d_f16() {
  return {"TELVO_Lut2D_w_F16", [](Rng& rng) {
            // 25 entries make five rows of five. Index 10 is 2 * 5, the start of row 2, which
            // leaves two rows before it for negative x1. The mask clears the sign bit, so x2 runs
            // from 0 to 32767.
            std::vector<F16> table(25);
            for (F16& e : table) e = any<F16>(rng);
            F16 x1 = any<F16>(rng), x2 = static_cast<F16>(rng() & 0x7FFF), out;
            TELVO_Lut2D_w_F16(x1, x2, 1, 2, table.data(), 25, 10, &out);
            TELVO_Lut2DParams_F16 s{1, 2, table.data() + 10};
            EXPECT_EQ(out, TELVO_Lut2D_F16(x1, x2, &s));
          }};
}

WrapperCase lut2d_flt() {
  return {"TELVO_Lut2D_w_FLT", [](Rng& rng) {
            // The same layout with a second shift of 1: rows of 2^1 + 1 = 3 entries, five rows in
            // 15 entries, and row 2 starting at index 6. The absolute value keeps x2 from reading
            // before the start of a row.
            std::vector<FLT> table(15);
            for (FLT& e : table) e = any<FLT>(rng);
            FLT x1 = any<FLT>(rng), x2 = std::fabs(any<FLT>(rng)), out;
            TELVO_Lut2D_w_FLT(x1, x2, 1, 1, table.data(), 15, 6, &out);
            TELVO_Lut2DParams_FLT s{1, 1, table.data() + 6};
            EXPECT_TRUE(same(out, TELVO_Lut2D_FLT(x1, x2, &s)));
          }};
}

template <typename T, typename N>
WrapperCase vmin(const char* name, void (*wrapper)(const T*, N, N*), N (*function)(const T*, N)) {
  return {name, [=](Rng& rng) {
            std::vector<T> data(256);
            for (T& e : data) e = any<T>(rng);
            // The remainder by 257 includes both ends, 0 for no elements and 256 for the whole
            // array, and it fits a 16-bit count.
            N count = static_cast<N>(rng() % 257), out;
            wrapper(data.data(), count, &out);
            EXPECT_EQ(out, function(data.data(), count));
          }};
}

WrapperCase vlog10() {
  return {"TELVO_VLog10_w_FLT", [](Rng& rng) {
            // The outputs start at 5, a value no result can take: the inputs lie between 0.001 and
            // about 1.001, so their logarithms run from -3 to just above 0. An element the wrapper
            // left unwritten would therefore be noticed.
            std::vector<FLT> in(4096), out(4096, 5.0f);
            for (FLT& e : in) e = std::fabs(any<FLT>(rng)) + 0.001f;
            // The count runs from 0 to 4096 inclusive, and the comparison covers just that many
            // elements.
            uint32_t count = rng() % 4097;
            TELVO_VLog10_w_FLT(in.data(), count, out.data());
            for (uint32_t i = 0; i < count; ++i)
              ASSERT_EQ(out[i], TELVO_Log10_FLT(in[i], &flttelvoLog10Coef)) << i;
          }};
}

// The element, structure and table types are deduced from the function pointers, so pairing a
// wrapper with a library function of another width does not compile. The name is plain text that
// nothing ties to the pointer: keep the two in step, since it labels failures and seeds the
// generator.
std::vector<WrapperCase> wrapper_cases() {
  return {
      one_input("TELVO_Sin_w_F16", TELVO_Sin_w_F16, TELVO_Sin_F16, &f16telvoSinCoef),
      one_input("TELVO_Sin_w_F32", TELVO_Sin_w_F32, TELVO_Sin_F32, &f32telvoSinCoef),
      one_input("TELVO_Sin_w_FLT", TELVO_Sin_w_FLT, TELVO_Sin_FLT, &flttelvoSinCoef),
      one_input("TELVO_Cos_w_F16", TELVO_Cos_w_F16, TELVO_Cos_F16, &f16telvoCosCoef),
      one_input("TELVO_Cos_w_F32", TELVO_Cos_w_F32, TELVO_Cos_F32, &f32telvoCosCoef),
      one_input("TELVO_Cos_w_FLT", TELVO_Cos_w_FLT, TELVO_Cos_FLT, &flttelvoCosCoef),
      one_input("TELVO_Tan_w_F16", TELVO_Tan_w_F16, TELVO_Tan_F16, &f16telvoTanCoef),
      one_input("TELVO_Tan_w_F32", TELVO_Tan_w_F32, TELVO_Tan_F32, &f32telvoTanCoef),
      one_input("TELVO_Tan_w_FLT", TELVO_Tan_w_FLT, TELVO_Tan_FLT, &flttelvoTanCoef),
      one_input("TELVO_Asin_w_F16", TELVO_Asin_w_F16, TELVO_Asin_F16, &f16telvoAsinCoef),
      one_input("TELVO_Asin_w_F32", TELVO_Asin_w_F32, TELVO_Asin_F32, &f32telvoAsinCoef),
      one_input("TELVO_Asin_w_FLT", TELVO_Asin_w_FLT, TELVO_Asin_FLT, &flttelvoAsinCoef),
      one_input("TELVO_Acos_w_F16", TELVO_Acos_w_F16, TELVO_Acos_F16, &f16telvoAcosCoef),
      one_input("TELVO_Acos_w_F32", TELVO_Acos_w_F32, TELVO_Acos_F32, &f32telvoAcosCoef),
      one_input("TELVO_Acos_w_FLT", TELVO_Acos_w_FLT, TELVO_Acos_FLT, &flttelvoAcosCoef),
      one_input("TELVO_Atan_w_F16", TELVO_Atan_w_F16, TELVO_Atan_F16, &f16telvoAtanCoef),
      one_input("TELVO_Atan_w_F32", TELVO_Atan_w_F32, TELVO_Atan_F32, &f32telvoAtanCoef),
      one_input("TELVO_Atan_w_FLT", TELVO_Atan_w_FLT, TELVO_Atan_FLT, &flttelvoAtanCoef),
      one_input("TELVO_Sqrt_w_F16", TELVO_Sqrt_w_F16, TELVO_Sqrt_F16),
      one_input("TELVO_Sqrt_w_F32", TELVO_Sqrt_w_F32, TELVO_Sqrt_F32),
      one_input("TELVO_Sqrt_w_FLT", TELVO_Sqrt_w_FLT, TELVO_Sqrt_FLT),
      one_input("TELVO_Sign_w_F16", TELVO_Sign_w_F16, TELVO_Sign_F16),
      one_input("TELVO_Sign_w_F32", TELVO_Sign_w_F32, TELVO_Sign_F32),
      one_input("TELVO_Log10_w_FLT", TELVO_Log10_w_FLT, TELVO_Log10_FLT, &flttelvoLog10Coef),
      sine_cosine("TELVO_SinCos_w_F16", TELVO_SinCos_w_F16, TELVO_SinCos_F16, &f16telvoSinCosCoef),
      sine_cosine("TELVO_SinCos_w_F32", TELVO_SinCos_w_F32, TELVO_SinCos_F32, &f32telvoSinCosCoef),
      sine_cosine("TELVO_SinCos_w_FLT", TELVO_SinCos_w_FLT, TELVO_SinCos_FLT, &flttelvoSinCosCoef),
      atan_yx("TELVO_AtanYX_w_F16", TELVO_AtanYX_w_F16, TELVO_AtanYX_F16),
      atan_yx("TELVO_AtanYX_w_F32", TELVO_AtanYX_w_F32, TELVO_AtanYX_F32),
      atan_yx("TELVO_AtanYX_w_FLT", TELVO_AtanYX_w_FLT, TELVO_AtanYX_FLT),
      shifted("TELVO_AtanYXShifted_w_F16", TELVO_AtanYXShifted_w_F16, TELVO_AtanYXShifted_F16),
      shifted("TELVO_AtanYXShifted_w_F32", TELVO_AtanYXShifted_w_F32, TELVO_AtanYXShifted_F32),
      shifted_flt(),
      limit("TELVO_Limit_w_F16", TELVO_Limit_w_F16, TELVO_Limit_F16),
      limit("TELVO_Limit_w_F32", TELVO_Limit_w_F32, TELVO_Limit_F32),
      limit("TELVO_Limit_w_FLT", TELVO_Limit_w_FLT, TELVO_Limit_FLT),
      one_limit("TELVO_LowerLimit_w_F16", TELVO_LowerLimit_w_F16, TELVO_LowerLimit_F16),
      one_limit("TELVO_LowerLimit_w_F32", TELVO_LowerLimit_w_F32, TELVO_LowerLimit_F32),
      one_limit("TELVO_LowerLimit_w_FLT", TELVO_LowerLimit_w_FLT, TELVO_LowerLimit_FLT),
      one_limit("TELVO_UpperLimit_w_F16", TELVO_UpperLimit_w_F16, TELVO_UpperLimit_F16),
      one_limit("TELVO_UpperLimit_w_F32", TELVO_UpperLimit_w_F32, TELVO_UpperLimit_F32),
      one_limit("TELVO_UpperLimit_w_FLT", TELVO_UpperLimit_w_FLT, TELVO_UpperLimit_FLT),
      hysteresis("TELVO_Hyst_w_F16", TELVO_Hyst_w_F16, TELVO_Hyst_F16),
      hysteresis("TELVO_Hyst_w_F32", TELVO_Hyst_w_F32, TELVO_Hyst_F32),
      hysteresis("TELVO_Hyst_w_FLT", TELVO_Hyst_w_FLT, TELVO_Hyst_FLT),
      ramp("TELVO_Ramp_w_F16", TELVO_Ramp_w_F16, TELVO_Ramp_F16),
      ramp("TELVO_Ramp_w_F32", TELVO_Ramp_w_F32, TELVO_Ramp_F32),
      ramp("TELVO_Ramp_w_FLT", TELVO_Ramp_w_FLT, TELVO_Ramp_FLT),
      integrator("TELVO_IntegratorTR_w_F16", TELVO_IntegratorTR_w_F16, TELVO_IntegratorTR_F16),
      integrator("TELVO_IntegratorTR_w_F32", TELVO_IntegratorTR_w_F32, TELVO_IntegratorTR_F32),
      lut1d("TELVO_Lut1D_w_F16", TELVO_Lut1D_w_F16, TELVO_Lut1D_F16),
      lut1d("TELVO_Lut1D_w_F32", TELVO_Lut1D_w_F32, TELVO_Lut1D_F32),
      lut1d("TELVO_Lut1D_w_FLT", TELVO_Lut1D_w_FLT, TELVO_Lut1D_FLT),
      lut2d_f16(),
      lut2d_flt(),
      vector_limit("TELVO_VectorLimit_w_F16", TELVO_VectorLimit_w_F16, TELVO_VectorLimit_F16),
      vector_limit("TELVO_VectorLimit_w_F32", TELVO_VectorLimit_w_F32, TELVO_VectorLimit_F32),
      vector_limit("TELVO_VectorLimit_w_FLT", TELVO_VectorLimit_w_FLT, TELVO_VectorLimit_FLT),
      vmin("TELVO_VMin_w_F16", TELVO_VMin_w_F16, TELVO_VMin_F16),
      vmin("TELVO_VMin_w_F32", TELVO_VMin_w_F32, TELVO_VMin_F32),
      vmin("TELVO_VMin_w_FLT", TELVO_VMin_w_FLT, TELVO_VMin_FLT),
      vlog10(),
  };
}

TEST(TelvoWrappers, EachTakesItsArgumentsInTheBlocksOrder) {
  for (const WrapperCase& c : wrapper_cases()) {
    // The checks themselves report at most the input value, so this trace is what names the
    // failing wrapper.
    SCOPED_TRACE(c.wrapper);
    // Seeding from the name gives a wrapper its own sequence, which does not shift when other
    // entries are added to the list or moved within it.
    Rng rng(static_cast<unsigned>(std::hash<std::string>{}(c.wrapper)));
    for (int k = 0; k < 200; ++k) c.check(rng);
  }
}

// The float integrator has no shift: (In1, In2, In3, P1, &Out1, &Out2, &Out3).
TEST(TelvoWrappers, TheFloatIntegratorTakesTheGainAlone) {
  // This wrapper lacks the shift argument that the integrator template passes, so it is tested on
  // its own with a fixed seed.
  Rng rng(7);
  for (int k = 0; k < 200; ++k) {
    TELVO_IntegratorTRParams_FLT s{any<FLT>(rng), any<FLT>(rng), any<FLT>(rng)};
    FLT x = any<FLT>(rng), out1, out2, out3;
    // As in the template, the wrapper reads the accumulator and the previous input before the
    // library call updates them in s; the expectations then compare against the updated fields.
    TELVO_IntegratorTR_w_FLT(x, s.acc, s.prevInput, s.gain, &out1, &out2, &out3);
    FLT want = TELVO_IntegratorTR_FLT(x, &s);
    EXPECT_EQ(out1, want);
    EXPECT_EQ(out2, s.acc);
    EXPECT_EQ(out3, s.prevInput);
  }
}

}  // namespace
