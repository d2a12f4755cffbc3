// References for the filter tests: double-precision filters with the real
// coefficients, and test signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sweep.h"

namespace filter_ref {

inline double q31(int64_t v) { return std::ldexp(static_cast<double>(v), -31); }
inline double q15(int64_t v) { return std::ldexp(static_cast<double>(v), -15); }

// y[n] = sum over k of coefs[k] x[n - k], with x = 0 before the start.
inline std::vector<double> convolve(const std::vector<double>& coefs, const std::vector<double>& x) {
  std::vector<double> y(x.size(), 0.0);
  for (size_t n = 0; n < x.size(); ++n)
    for (size_t k = 0; k < coefs.size() && k <= n; ++k) y[n] += coefs[k] * x[n - k];
  return y;
}

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
inline std::vector<double> biquad(double b0, double b1, double b2, double a1, double a2,
                                  const std::vector<double>& x) {
  std::vector<double> y(x.size(), 0.0);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    y[n] = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x[n], y2 = y1, y1 = y[n];
  }
  return y;
}

// y[n] = ((N - 1) y[n-1] + x[n]) / N.
inline std::vector<double> moving_average(double window, const std::vector<double>& x) {
  std::vector<double> y(x.size(), 0.0);
  double previous = 0.0;
  for (size_t n = 0; n < x.size(); ++n) previous = y[n] = ((window - 1.0) * previous + x[n]) / window;
  return y;
}

// A test signal in [-amplitude, amplitude]: two tones and some noise.
inline std::vector<double> signal(size_t length, double amplitude, uint64_t stream) {
  std::mt19937_64 random(sweep::kSeed + stream);
  std::uniform_real_distribution<double> noise(-0.2, 0.2);
  std::vector<double> x(length);
  for (size_t n = 0; n < length; ++n)
    x[n] = amplitude * (0.5 * std::sin(0.05 * n) + 0.3 * std::sin(0.9 * n + 1.0) + noise(random));
  return x;
}

inline int32_t to_q31(double v) { return static_cast<int32_t>(std::floor(std::ldexp(v, 31))); }
inline int16_t to_q15(double v) { return static_cast<int16_t>(std::floor(std::ldexp(v, 15))); }

}  // namespace filter_ref
