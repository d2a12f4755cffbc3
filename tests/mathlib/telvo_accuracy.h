// Accuracy of the TELVO trigonometric, inverse trigonometric, square-root and
// logarithm functions against double-precision libm: the error of each
// sample in LSB (fixed point, LSB of the result's format) or in ulp of the
// correctly rounded float (FLT), folded into its maximum and RMS, and the
// signal-to-noise ratio of the results (reference power over error power).
//
// The host tests hold the maxima as regression limits; the bench prints the
// same cases as a table with more samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../mathlib/src/telvo_asin_kernel.h"
#include "../../mathlib/src/telvo_atanyx_kernel.h"
#include "../../mathlib/src/telvo_atanyx_quotient.h"
#include "../../mathlib/src/telvo_sqrt_fpu_forms.h"
#include "../../mathlib/src/telvo_sqrt_int_forms.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_cos.h"
#include "telvo_log.h"
#include "telvo_sin.h"
#include "telvo_sqrt.h"
#include "telvo_tan.h"

namespace accuracy {

constexpr double kPi = std::numbers::pi;
constexpr double kQ31 = 2147483648.0;
constexpr double kQ15 = 32768.0;

// One sample: the error of the library's result and the input that gave it;
// for the signal-to-noise ratio the reference and the error again, both in
// one unit (LSB for fixed point, the value itself for FLT).
struct Sample {
  double error;
  double input;
  double signal;
  double noise;
};

struct Stats {
  double max_error = 0;  // largest magnitude, LSB or ulp
  double worst_input = 0;
  double sum_squares = 0;
  double signal_power = 0;
  double noise_power = 0;
  uint64_t count = 0;

  void add(const Sample& s) {
    double magnitude = std::fabs(s.error);
    if (magnitude > max_error || count == 0) {
      max_error = std::max(max_error, magnitude);
      worst_input = s.input;
    }
    sum_squares += s.error * s.error;
    signal_power += s.signal * s.signal;
    noise_power += s.noise * s.noise;
    ++count;
  }
  void merge(const Stats& other) {
    if (other.max_error > max_error) {
      max_error = other.max_error;
      worst_input = other.worst_input;
    }
    sum_squares += other.sum_squares;
    signal_power += other.signal_power;
    noise_power += other.noise_power;
    count += other.count;
  }
  double rms() const { return count == 0 ? 0 : std::sqrt(sum_squares / static_cast<double>(count)); }
  // 10 log10(reference power / error power); infinite for exact results.
  double snr_db() const {
    if (noise_power == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(signal_power / noise_power);
  }
};

// How a case draws its inputs: every F16 value, or n samples of a domain
// that may be finite (the floats of an interval: n up to all of them).
enum class Domain { kAllF16, kSampled };

struct Case {
  std::string name;  // function and, where it matters, the form
  const char* unit;  // "LSB" or "ulp"
  Domain domain;
  std::function<Sample(uint64_t i, uint64_t n)> sample;
  uint64_t domain_size = 0;  // inputs in a finite sampled domain, 0 if unbounded
};

// ---- Inputs -------------------------------------------------------------

// A fixed pseudo-random 64-bit value of index i (SplitMix64): every run draws the same inputs.
inline uint64_t mix(uint64_t i) {
  uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x6B766D6174686C69ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline int32_t f32_input(uint64_t i) { return static_cast<int32_t>(static_cast<uint32_t>(mix(i))); }
inline int16_t f16_input(uint64_t i) { return static_cast<int16_t>(static_cast<uint16_t>(i)); }

inline uint32_t float_bits(float f) {
  uint32_t u;
  static_assert(sizeof u == sizeof f);
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float bits_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Floats ordered as integers: negative ones mirrored below zero.
inline int64_t float_order(float f) {
  uint32_t u = float_bits(f);
  int64_t magnitude = u & 0x7FFFFFFF;
  return (u & 0x80000000u) ? -magnitude : magnitude;
}

inline float order_float(int64_t k) {
  return k < 0 ? -bits_float(static_cast<uint32_t>(-k)) : bits_float(static_cast<uint32_t>(k));
}

// The i-th of n floats spread evenly over the ordered floats of [lo, hi]:
// every binade gets its share, tiny magnitudes as much as large ones.
inline float float_grid(uint64_t i, uint64_t n, float lo, float hi) {
  int64_t first = float_order(lo), last = float_order(hi);
  if (n < 2) return lo;
  // In integers: with n every float of the interval, the i-th float itself.
  unsigned __int128 offset = static_cast<unsigned __int128>(last - first) * i / (n - 1);
  return order_float(first + static_cast<int64_t>(offset));
}

// ---- Errors -------------------------------------------------------------

// got - reference in LSB; the reference is clamped to the format's range.
inline double lsb_error(int64_t got, double reference, double scale) {
  double ref = std::clamp(reference * scale, -scale, scale - 1);
  return static_cast<double>(got) - ref;
}

// An angle's error in LSB, taken around the circle (the format wraps at pi).
inline double angle_error(int64_t got, double reference_radians, double scale) {
  double diff = static_cast<double>(got) - reference_radians / kPi * scale;
  double turn = 2 * scale;
  diff = std::fmod(diff, turn);
  if (diff >= scale) diff -= turn;
  if (diff < -scale) diff += turn;
  return diff;
}

// got - reference in units in the last place of the reference rounded to float.
inline double ulp_error(float got, double reference) {
  if (std::isnan(reference)) return std::isnan(got) ? 0 : std::numeric_limits<double>::infinity();
  if (std::isnan(got)) return std::numeric_limits<double>::infinity();
  float r = std::fabs(static_cast<float>(reference));
  if (std::isinf(r)) return std::isinf(got) ? 0 : std::numeric_limits<double>::infinity();
  double ulp = static_cast<double>(std::nextafter(r, std::numeric_limits<float>::infinity())) - r;
  return (static_cast<double>(got) - reference) / ulp;
}

// A fixed-point result against its reference value, both in LSB.
inline Sample fixed_sample(int64_t got, double reference, double scale, double input) {
  double error = lsb_error(got, reference, scale);
  return {error, input, std::clamp(reference * scale, -scale, scale - 1), error};
}

// A fixed-point angle (pi normalised) against its reference in radians.
inline Sample angle_sample(int64_t got, double reference_radians, double scale, double input) {
  double error = angle_error(got, reference_radians, scale);
  return {error, input, reference_radians / kPi * scale, error};
}

inline Sample float_sample(float got, double reference, double input) {
  double noise = static_cast<double>(got) - reference;
  if (std::isinf(reference) && got == reference) noise = 0;
  return {ulp_error(got, reference), input, reference, noise};
}

// ---- Measuring ----------------------------------------------------------

// The samples a case takes: every F16 input; at most every float of its interval.
inline uint64_t case_count(const Case& c, uint64_t samples) {
  if (c.domain == Domain::kAllF16) return 65536;
  return c.domain_size != 0 ? std::min(samples, c.domain_size) : samples;
}

// Folds every sample of the case, split over the machine's cores.
inline Stats measure(const Case& c, uint64_t samples) {
  uint64_t n = case_count(c, samples);
  unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<Stats> partial(threads);
  std::vector<std::thread> pool;
  uint64_t chunk = (n + threads - 1) / threads;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      uint64_t from = t * chunk, to = std::min(n, from + chunk);
      for (uint64_t i = from; i < to; ++i) {
        partial[t].add(c.sample(i, n));
      }
    });
  }
  for (auto& thread : pool) thread.join();
  Stats total;
  for (const auto& p : partial) total.merge(p);
  return total;
}

// ---- The cases ----------------------------------------------------------

using F32Fn = std::function<int32_t(int32_t)>;
using F16Fn = std::function<int16_t(int16_t)>;
using FltFn = std::function<float(float)>;
using Ref = std::function<double(double)>;

// An F32 function of a Q31 argument; `angle` scales the argument by pi.
inline Case f32_case(std::string name, F32Fn fn, Ref ref, bool angle_argument, bool angle_result,
                     bool non_negative = false) {
  return {std::move(name), "LSB", Domain::kSampled, [=](uint64_t i, uint64_t) {
            int32_t x = f32_input(i);
            if (non_negative) x &= INT32_MAX;
            double arg = x / kQ31 * (angle_argument ? kPi : 1.0);
            double r = ref(arg);
            int32_t got = fn(x);
            return angle_result ? angle_sample(got, r, kQ31, x) : fixed_sample(got, r, kQ31, x);
          }};
}

inline Case f16_case(std::string name, F16Fn fn, Ref ref, bool angle_argument, bool angle_result,
                     bool non_negative = false) {
  return {std::move(name), "LSB", Domain::kAllF16, [=](uint64_t i, uint64_t) {
            int16_t x = f16_input(i);
            if (non_negative && x < 0) x = static_cast<int16_t>(x & INT16_MAX);
            double arg = x / kQ15 * (angle_argument ? kPi : 1.0);
            double r = ref(arg);
            int16_t got = fn(x);
            return angle_result ? angle_sample(got, r, kQ15, x) : fixed_sample(got, r, kQ15, x);
          }};
}

// n floats of [lo, hi]; with n the count of all of them, every one.
inline Case flt_case(std::string name, FltFn fn, Ref ref, float lo, float hi) {
  uint64_t all = static_cast<uint64_t>(float_order(hi) - float_order(lo) + 1);
  return {std::move(name), "ulp", Domain::kSampled,
          [=](uint64_t i, uint64_t n) {
            float x = float_grid(i, n, lo, hi);
            return float_sample(fn(x), ref(x), x);
          },
          all};
}

// The four-quadrant arc tangents on sampled points; F16 points are drawn, not exhausted.
inline Case atanyx_f32_case(std::string name, std::function<int32_t(int32_t, int32_t)> fn) {
  return {std::move(name), "LSB", Domain::kSampled, [=](uint64_t i, uint64_t) {
            int32_t y = f32_input(2 * i), x = f32_input(2 * i + 1);
            return angle_sample(fn(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x)), kQ31,
                                static_cast<double>(i));
          }};
}

inline Case atanyx_f16_case() {
  return {"TELVO_AtanYX_F16", "LSB", Domain::kSampled, [](uint64_t i, uint64_t) {
            uint64_t r = mix(i);
            int16_t y = static_cast<int16_t>(r), x = static_cast<int16_t>(r >> 16);
            return angle_sample(TELVO_AtanYX_F16(y, x),
                                std::atan2(static_cast<double>(y), static_cast<double>(x)), kQ15,
                                static_cast<double>(i));
          }};
}

inline Case atanyx_flt_case() {
  return {"TELVO_AtanYX_FLT", "ulp", Domain::kSampled, [](uint64_t i, uint64_t n) {
            float y = float_grid(mix(2 * i) % n, n, -3.14159265f, 3.14159265f);
            float x = float_grid(mix(2 * i + 1) % n, n, -3.14159265f, 3.14159265f);
            return float_sample(TELVO_AtanYX_FLT(y, x),
                                std::atan2(static_cast<double>(y), static_cast<double>(x)),
                                static_cast<double>(i));
          }};
}

inline double sqrt_or_zero(double v) { return v > 0 ? std::sqrt(v) : 0.0; }

// The fixed-point tangents fold the angle into [-pi/2, pi/2): at -pi/2 the
// reference is the saturated -1, at any other angle tan itself.
inline Case tan_f16_case() {
  return {"TELVO_Tan_F16", "LSB", Domain::kAllF16, [](uint64_t i, uint64_t) {
            int16_t a = f16_input(i);
            double ref = a == INT16_MIN / 2 || a == -(INT16_MIN / 2) ? -1.0 : std::tan(a / kQ15 * kPi);
            return fixed_sample(TELVO_Tan_F16(a, &f16telvoTanCoef), ref, kQ15, a);
          }};
}

inline Case tan_f32_case() {
  return {"TELVO_Tan_F32", "LSB", Domain::kSampled, [](uint64_t i, uint64_t) {
            int32_t a = f32_input(i);
            double ref = a == INT32_MIN / 2 || a == -(INT32_MIN / 2) ? -1.0 : std::tan(a / kQ31 * kPi);
            return fixed_sample(TELVO_Tan_F32(a, &f32telvoTanCoef), ref, kQ31, a);
          }};
}

// The fixed-point arc sines and arc cosines with either square-root form, as
// TELVO_Asin and TELVO_Acos compute them with the form of their build.
inline int32_t asin_f32(int32_t x, telvo_sqrt_f32 root) {
  return telvo_asin_f32(x, f32telvoAsinCoef.coef, root);
}
inline int16_t asin_f16(int16_t x, telvo_sqrt_f16 root) {
  return x == INT16_MIN ? -0x4000 : telvo_asin_f16(x, f16telvoAsinCoef.coef, root);
}
inline int32_t acos_f32(int32_t x, telvo_sqrt_f32 root) {
  return static_cast<int32_t>(0x3FFFFFFFu -
                              static_cast<uint32_t>(telvo_asin_f32(x, f32telvoAcosCoef.coef, root)));
}
inline int16_t acos_f16(int16_t x, telvo_sqrt_f16 root) {
  return x == INT16_MIN ? INT16_MAX
                        : static_cast<int16_t>(0x4000 - telvo_asin_f16(x, f16telvoAcosCoef.coef, root));
}

inline std::vector<Case> all_cases() {
  const float pi = 3.14159265f;  // rounds to the float just above pi
  auto sin_ref = [](double a) { return std::sin(a); };
  auto cos_ref = [](double a) { return std::cos(a); };
  auto tan_ref = [](double a) { return std::tan(a); };
  auto atan_ref = [](double x) { return std::atan(x); };
  auto asin_ref = [](double x) { return std::asin(x); };
  auto acos_ref = [](double x) { return std::acos(x); };
  std::vector<Case> cases = {
      f16_case(
          "TELVO_Sin_F16", [](int16_t x) { return TELVO_Sin_F16(x, &f16telvoSinCoef); }, sin_ref, true,
          false),
      f32_case(
          "TELVO_Sin_F32", [](int32_t x) { return TELVO_Sin_F32(x, &f32telvoSinCoef); }, sin_ref, true,
          false),
      flt_case(
          "TELVO_Sin_FLT", [](float x) { return TELVO_Sin_FLT(x, &flttelvoSinCoef); }, sin_ref, -pi, pi),
      f16_case(
          "TELVO_Cos_F16", [](int16_t x) { return TELVO_Cos_F16(x, &f16telvoCosCoef); }, cos_ref, true,
          false),
      f32_case(
          "TELVO_Cos_F32", [](int32_t x) { return TELVO_Cos_F32(x, &f32telvoCosCoef); }, cos_ref, true,
          false),
      flt_case(
          "TELVO_Cos_FLT", [](float x) { return TELVO_Cos_FLT(x, &flttelvoCosCoef); }, cos_ref, -pi, pi),
      tan_f16_case(),
      tan_f32_case(),
      flt_case(
          "TELVO_Tan_FLT", [](float x) { return TELVO_Tan_FLT(x, &flttelvoTanCoef); }, tan_ref, -pi, pi),
      f16_case(
          "TELVO_Atan_F16", [](int16_t x) { return TELVO_Atan_F16(x, &f16telvoAtanCoef); }, atan_ref, false,
          true),
      f32_case(
          "TELVO_Atan_F32", [](int32_t x) { return TELVO_Atan_F32(x, &f32telvoAtanCoef); }, atan_ref, false,
          true),
      flt_case(
          "TELVO_Atan_FLT", [](float x) { return TELVO_Atan_FLT(x, &flttelvoAtanCoef); }, atan_ref, -pi, pi),
      flt_case(
          "TELVO_Atan_FLT (ratios up to 2^60)", [](float x) { return TELVO_Atan_FLT(x, &flttelvoAtanCoef); },
          atan_ref, -1.152921504606846976e18f, 1.152921504606846976e18f),
      atanyx_f16_case(),
      atanyx_f32_case("TELVO_AtanYX_F32 (exact quotient)",
                      [](int32_t y, int32_t x) { return telvo_atanyx_f32(y, x, telvo_quotient_exact_f32); }),
      atanyx_f32_case(
          "TELVO_AtanYX_F32 (normalised quotient)",
          [](int32_t y, int32_t x) { return telvo_atanyx_f32(y, x, telvo_quotient_normalised_f32); }),
      atanyx_flt_case(),
      f16_case(
          "TELVO_Asin_F16 (FPU root)", [](int16_t x) { return asin_f16(x, telvo_sqrt_fpu_f16); }, asin_ref,
          false, true),
      f16_case(
          "TELVO_Asin_F16 (integer root)", [](int16_t x) { return asin_f16(x, telvo_sqrt_int_f16); },
          asin_ref, false, true),
      f32_case(
          "TELVO_Asin_F32 (FPU root)", [](int32_t x) { return asin_f32(x, telvo_sqrt_fpu_f32); }, asin_ref,
          false, true),
      f32_case(
          "TELVO_Asin_F32 (integer root)", [](int32_t x) { return asin_f32(x, telvo_sqrt_int_f32); },
          asin_ref, false, true),
      flt_case(
          "TELVO_Asin_FLT", [](float x) { return TELVO_Asin_FLT(x, &flttelvoAsinCoef); }, asin_ref, -1.0f,
          1.0f),
      f16_case(
          "TELVO_Acos_F16 (FPU root)", [](int16_t x) { return acos_f16(x, telvo_sqrt_fpu_f16); }, acos_ref,
          false, true),
      f16_case(
          "TELVO_Acos_F16 (integer root)", [](int16_t x) { return acos_f16(x, telvo_sqrt_int_f16); },
          acos_ref, false, true),
      f32_case(
          "TELVO_Acos_F32 (FPU root)", [](int32_t x) { return acos_f32(x, telvo_sqrt_fpu_f32); }, acos_ref,
          false, true),
      f32_case(
          "TELVO_Acos_F32 (integer root)", [](int32_t x) { return acos_f32(x, telvo_sqrt_int_f32); },
          acos_ref, false, true),
      flt_case(
          "TELVO_Acos_FLT", [](float x) { return TELVO_Acos_FLT(x, &flttelvoAcosCoef); }, acos_ref, -1.0f,
          1.0f),
      f16_case("TELVO_Sqrt_F16 (FPU form)", telvo_sqrt_fpu_f16, sqrt_or_zero, false, false, true),
      f16_case("TELVO_Sqrt_F16 (integer form)", telvo_sqrt_int_f16, sqrt_or_zero, false, false, true),
      f32_case("TELVO_Sqrt_F32 (FPU form)", telvo_sqrt_fpu_f32, sqrt_or_zero, false, false, true),
      f32_case("TELVO_Sqrt_F32 (integer form)", telvo_sqrt_int_f32, sqrt_or_zero, false, false, true),
      flt_case(
          "TELVO_Sqrt_FLT", TELVO_Sqrt_FLT, [](double x) { return std::sqrt(x); }, 0x1p-149f, 3.4e38f),
      flt_case(
          "TELVO_Log10_FLT", [](float x) { return TELVO_Log10_FLT(x, &flttelvoLog10Coef); },
          [](double x) { return std::log10(x); }, 1.17549435e-38f, 3.4e38f),
  };
  return cases;
}

inline Case find_case(const std::string& name) {
  for (auto& c : all_cases())
    if (c.name == name) return c;
  throw std::invalid_argument("no accuracy case " + name);
}

}  // namespace accuracy
