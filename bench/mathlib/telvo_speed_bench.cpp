// Calls per second of the TELVO trigonometric, inverse trigonometric,
// square-root and logarithm functions on the host: each iteration calls the
// function on 1024 fixed pseudo-random inputs of its domain.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "../../mathlib/src/telvo_atanyx_kernel.h"
#include "../../mathlib/src/telvo_atanyx_quotient.h"
#include "../../mathlib/src/telvo_sqrt_fpu_forms.h"
#include "../../mathlib/src/telvo_sqrt_int_forms.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"
#include "telvo_cos.h"
#include "telvo_log.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_sqrt.h"
#include "telvo_tan.h"

namespace {

// Times each function by calling it on arrays that are built once, during static initialisation,
// so generating inputs is not part of the measured time. The run and run_pairs templates hold the
// timed loops for functions of one and two inputs, and TELVO_BENCH turns each use of them into a
// registered benchmark. Each loop reports iterations times this size as items processed, which the
// library turns into calls per second. The array logarithm has its own loop at the end because it
// overwrites its data.
constexpr size_t kInputs = 1024;

// A fixed function of the index, so every run sees the same inputs. Each step is invertible modulo
// 2^64, so different indexes give different words.
uint64_t mix(uint64_t i) {
  uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Spreads the mixed words evenly between lo and hi. Every array uses the same sequence of
// fractions, so element i sits at about the same relative position in each.
template <class T>
std::array<T, kInputs> inputs(T lo, T hi) {
  std::array<T, kInputs> v{};
  for (size_t i = 0; i < kInputs; ++i) {
    // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53, so the
    // fraction stays below 1.
    double unit = static_cast<double>(mix(i) >> 11) / 9007199254740992.0;  // [0, 1)
    // Interpolates in double because hi - lo overflows the integer types: for int32_t it is
    // 4294967295. The cast truncates toward zero, so for int16_t a fraction of 0.5 gives -0.5 and
    // then 0.
    v[i] =
        static_cast<T>(static_cast<double>(lo) + unit * (static_cast<double>(hi) - static_cast<double>(lo)));
  }
  return v;
}

const auto kF16 = inputs<int16_t>(INT16_MIN, INT16_MAX);
const auto kF32 = inputs<int32_t>(INT32_MIN, INT32_MAX);
const auto kAngles = inputs<float>(-3.14159265f, 3.14159265f);
const auto kUnit = inputs<float>(-1.0f, 1.0f);
// The spread is uniform, not logarithmic: only about one value in a thousand lies below 1000. All
// are above zero, as the logarithm needs.
const auto kPositive = inputs<float>(1.0e-3f, 1.0e6f);

// The callable's type is a template parameter, so a lambda can be inlined into the loop;
// DoNotOptimize then keeps its result from being discarded.
template <class T, class F>
void run(benchmark::State& state, const std::array<T, kInputs>& in, F f) {
  for (auto _ : state)
    for (T x : in) benchmark::DoNotOptimize(f(x));
  // One iteration is 1024 calls, so 1000 iterations count as 1,024,000 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInputs));
}

// The second index steps by 7, which is coprime to 1024, so each element serves exactly once as
// second operand: i = 0 pairs with 3, i = 1 with 10, i = 146 with 1. No element meets itself,
// since 6i + 3 is odd and cannot be a multiple of 1024.
template <class T, class F>
void run_pairs(benchmark::State& state, const std::array<T, kInputs>& in, F f) {
  for (auto _ : state)
    for (size_t i = 0; i < kInputs; ++i) benchmark::DoNotOptimize(f(in[i], in[(i * 7 + 3) % kInputs]));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInputs));
}

// The arguments must call the state parameter by the name state, which the macro declares. The use
// supplies the semicolon that ends BENCHMARK.
#define TELVO_BENCH(name, ...)                        \
  void name(benchmark::State& state) { __VA_ARGS__; } \
  BENCHMARK(name)

TELVO_BENCH(Sin_F16, run(state, kF16, [](int16_t x) { return TELVO_Sin_F16(x, &f16telvoSinCoef); }));
TELVO_BENCH(Sin_F32, run(state, kF32, [](int32_t x) { return TELVO_Sin_F32(x, &f32telvoSinCoef); }));
TELVO_BENCH(Sin_FLT, run(state, kAngles, [](float x) { return TELVO_Sin_FLT(x, &flttelvoSinCoef); }));
TELVO_BENCH(Cos_F32, run(state, kF32, [](int32_t x) { return TELVO_Cos_F32(x, &f32telvoCosCoef); }));
TELVO_BENCH(Cos_FLT, run(state, kAngles, [](float x) { return TELVO_Cos_FLT(x, &flttelvoCosCoef); }));
TELVO_BENCH(SinCos_F16, run(state, kF16, [](int16_t x) {
              OXLEN_Vector2_F16 v;
              TELVO_SinCos_F16(x, &v, &f16telvoSinCosCoef);
              // Combining both outputs keeps the compiler from dropping the work for either one.
              return v.first ^ v.second;
            }));
TELVO_BENCH(SinCos_F32, run(state, kF32, [](int32_t x) {
              OXLEN_Vector2_F32 v;
              TELVO_SinCos_F32(x, &v, &f32telvoSinCosCoef);
              return v.first ^ v.second;
            }));
TELVO_BENCH(SinCos_FLT, run(state, kAngles, [](float x) {
              OXLEN_Vector2_FLT v;
              TELVO_SinCos_FLT(x, &v, &flttelvoSinCosCoef);
              // Floats have no XOR, so a sum uses both outputs, at the price of one addition per
              // call.
              return v.first + v.second;
            }));
TELVO_BENCH(Tan_F16, run(state, kF16, [](int16_t x) { return TELVO_Tan_F16(x, &f16telvoTanCoef); }));
TELVO_BENCH(Tan_F32, run(state, kF32, [](int32_t x) { return TELVO_Tan_F32(x, &f32telvoTanCoef); }));
TELVO_BENCH(Tan_FLT, run(state, kAngles, [](float x) { return TELVO_Tan_FLT(x, &flttelvoTanCoef); }));
TELVO_BENCH(Atan_F16, run(state, kF16, [](int16_t x) { return TELVO_Atan_F16(x, &f16telvoAtanCoef); }));
TELVO_BENCH(Atan_F32, run(state, kF32, [](int32_t x) { return TELVO_Atan_F32(x, &f32telvoAtanCoef); }));
TELVO_BENCH(Atan_FLT, run(state, kAngles, [](float x) { return TELVO_Atan_FLT(x, &flttelvoAtanCoef); }));
TELVO_BENCH(AtanYX_F16, run_pairs(state, kF16, TELVO_AtanYX_F16));
// This and the next benchmark differ only in the quotient function they pass, so a gap between
// their speeds comes from the division step.
TELVO_BENCH(AtanYX_F32_exact, run_pairs(state, kF32, [](int32_t y, int32_t x) {
              return telvo_atanyx_f32(y, x, telvo_quotient_exact_f32);
            }));
TELVO_BENCH(AtanYX_F32_normalised, run_pairs(state, kF32, [](int32_t y, int32_t x) {
              return telvo_atanyx_f32(y, x, telvo_quotient_normalised_f32);
            }));
TELVO_BENCH(AtanYX_FLT, run_pairs(state, kAngles, TELVO_AtanYX_FLT));
TELVO_BENCH(AtanYXShifted_F32, run_pairs(state, kF32, [](int32_t y, int32_t x) {
              // Static, so setting up the parameters stays out of the timed calls.
              static const TELVO_AtanYXShiftedParams_F32 p = {0x40000000, 0x40000000, 1, 1, 0x10000000};
              return TELVO_AtanYXShifted_F32(y, x, &p);
            }));
TELVO_BENCH(Asin_F16, run(state, kF16, [](int16_t x) { return TELVO_Asin_F16(x, &f16telvoAsinCoef); }));
TELVO_BENCH(Asin_F32, run(state, kF32, [](int32_t x) { return TELVO_Asin_F32(x, &f32telvoAsinCoef); }));
TELVO_BENCH(Asin_FLT, run(state, kUnit, [](float x) { return TELVO_Asin_FLT(x, &flttelvoAsinCoef); }));
TELVO_BENCH(Acos_F32, run(state, kF32, [](int32_t x) { return TELVO_Acos_F32(x, &f32telvoAcosCoef); }));
TELVO_BENCH(Acos_FLT, run(state, kUnit, [](float x) { return TELVO_Acos_FLT(x, &flttelvoAcosCoef); }));
// Both forms of each square root run on the same inputs, about half of them negative, so their
// speeds compare directly.
TELVO_BENCH(Sqrt_F16_fpu, run(state, kF16, telvo_sqrt_fpu_f16));
TELVO_BENCH(Sqrt_F16_integer, run(state, kF16, telvo_sqrt_int_f16));
TELVO_BENCH(Sqrt_F32_fpu, run(state, kF32, telvo_sqrt_fpu_f32));
TELVO_BENCH(Sqrt_F32_integer, run(state, kF32, telvo_sqrt_int_f32));
TELVO_BENCH(Sqrt_FLT, run(state, kPositive, TELVO_Sqrt_FLT));
TELVO_BENCH(Log10_FLT, run(state, kPositive, [](float x) { return TELVO_Log10_FLT(x, &flttelvoLog10Coef); }));

// The array form on 1024 elements, in place pass after pass: the values
// change, the work does not (the logarithm has no data-dependent branch).
void VLog10_FLT(benchmark::State& state) {
  // Works on a copy, since the passes overwrite it and the shared array is const.
  std::array<float, kInputs> data = kPositive;
  for (auto _ : state) {
    TELVO_VLog10_FLT(data.data(), static_cast<uint32_t>(data.size()), &flttelvoVLog10Coef);
    benchmark::DoNotOptimize(data.data());
    // Makes the compiler assume the array is read after each pass, so the stores cannot be
    // removed.
    benchmark::ClobberMemory();
  }
  // Counts elements rather than calls of the array function, which makes the rate comparable with
  // Log10_FLT.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInputs));
}
BENCHMARK(VLog10_FLT);

}  // namespace

BENCHMARK_MAIN();
