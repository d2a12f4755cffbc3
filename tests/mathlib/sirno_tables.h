// The tables that the SIRNO transforms take from their caller, computed in
// double precision and rounded once to single: the twiddle factors of the
// complex FFT and the twiddle and split tables of the real FFT. Host code
// (tests, the bench, tools that prepare firmware tables) builds them here;
// the library itself evaluates no trigonometric function.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sirno_complex.h"

namespace sirno_tables {

// exp(-2 pi i m / n), rounded to single precision part by part.
inline SIRNO_Complex_FLT unit_root(uint64_t m, uint64_t n) {
  double angle = 2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n);
  return {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle))};
}

// The n/2 factors of the forward n-point FFT.
inline std::vector<SIRNO_Complex_FLT> fft_twiddles(uint32_t n) {
  std::vector<SIRNO_Complex_FLT> table(n / 2);
  for (uint32_t m = 0; m < table.size(); ++m) table[m] = unit_root(m, n);
  return table;
}

// The same factors conjugated: the unscaled inverse FFT.
inline std::vector<SIRNO_Complex_FLT> inverse_fft_twiddles(uint32_t n) {
  std::vector<SIRNO_Complex_FLT> table = fft_twiddles(n);
  for (auto& w : table) w.im = -w.im;
  return table;
}

// The tables of the n-sample real FFT: the n/4 factors of its n/2-point FFT
// and the split tables, (1 -+ i exp(-2 pi i k / n)) / 2 for k = 0 .. n/4 - 1.
struct RealFftTables {
  std::vector<SIRNO_Complex_FLT> twiddle;
  std::vector<SIRNO_Complex_FLT> splitA;
  std::vector<SIRNO_Complex_FLT> splitB;
};

inline RealFftTables real_fft_tables(uint32_t n) {
  RealFftTables tables{fft_twiddles(n / 2), std::vector<SIRNO_Complex_FLT>(n / 4),
                       std::vector<SIRNO_Complex_FLT>(n / 4)};
  for (uint32_t k = 0; k < n / 4; ++k) {
    // i exp(-i t) = sin t + i cos t
    double angle = 2.0 * std::numbers::pi * k / n;
    double s = std::sin(angle), c = std::cos(angle);
    tables.splitA[k] = {static_cast<float>((1.0 - s) / 2.0), static_cast<float>(-c / 2.0)};
    tables.splitB[k] = {static_cast<float>((1.0 + s) / 2.0), static_cast<float>(c / 2.0)};
  }
  return tables;
}

}  // namespace sirno_tables
