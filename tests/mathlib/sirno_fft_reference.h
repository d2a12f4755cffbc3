// The complex FFT written the plain way, for the bit-for-bit check of the
// library's forms: the permutation with one-based float indices, then every
// stage group by group and butterfly by butterfly, each butterfly with the
// library's operations in their order. Any form that changes only the order
// of the butterflies and the walk over memory gives the same bits.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "sirno_accuracy.h"
#include "sirno_fft.h"
#include "sirno_tables.h"

namespace sirno_fft_reference {

inline void transform(std::vector<SIRNO_Complex_FLT>& data, const std::vector<SIRNO_Complex_FLT>& twiddle) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  uint32_t j = 1;
  for (uint32_t i = 1; i < 2 * n; i += 2) {
    if (j > i) std::swap(data[(i - 1) / 2], data[(j - 1) / 2]);
    uint32_t m = n;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }
  for (uint32_t half = 1, stride = n / 2; half < n; half *= 2, stride /= 2) {
    for (uint32_t g = 0; g < stride; ++g) {
      for (uint32_t k = 0; k < half; ++k) {
        SIRNO_Complex_FLT& a = data[g * 2 * half + k];
        SIRNO_Complex_FLT& b = data[g * 2 * half + k + half];
        const SIRNO_Complex_FLT w = twiddle[k * stride];
        float t_re = w.re * b.re - w.im * b.im;
        float t_im = w.im * b.re + w.re * b.im;
        b.re = a.re - t_re;
        b.im = a.im - t_im;
        a.re = a.re + t_re;
        a.im = a.im + t_im;
      }
    }
  }
}

// Bits equal, or both NaN: which NaN's payload survives a sum may depend on
// the order in which the compiler wrote the operands.
inline bool same_value(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Blocks of every size from 1 to 2^16 points, both directions, random values
// and a block strewn with zeros of both signs, denormals, infinities and NaN.
inline void expect_library_gives_reference_bits() {
  const float specials[] = {-0.0f,
                            0.0f,
                            1e-40f,
                            -1e-40f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t n = 1; n <= 65536; n *= 2) {
    for (bool inverse : {false, true}) {
      for (bool strewn : {false, true}) {
        std::vector<float> values = sirno_accuracy::random_block(2 * size_t{n}, n + (inverse ? 1 : 0));
        if (strewn)
          for (size_t i = 0; i < values.size(); i += 5) values[i] = specials[(i / 5) % std::size(specials)];
        std::vector<SIRNO_Complex_FLT> data(n);
        std::memcpy(data.data(), values.data(), values.size() * sizeof(float));
        std::vector<SIRNO_Complex_FLT> twiddle =
            inverse ? sirno_tables::inverse_fft_twiddles(n) : sirno_tables::fft_twiddles(n);
        if (twiddle.empty()) twiddle.resize(1);
        std::vector<SIRNO_Complex_FLT> want = data;
        transform(want, twiddle);
        SIRNO_FFT_FLT(data.data(), n, twiddle.data());
        for (uint32_t k = 0; k < n; ++k) {
          ASSERT_TRUE(same_value(data[k].re, want[k].re) && same_value(data[k].im, want[k].im))
              << "N = " << n << (inverse ? " inverse" : " forward") << (strewn ? " with specials" : "")
              << ", element " << k << ": " << data[k].re << " " << data[k].im << " against " << want[k].re
              << " " << want[k].im;
        }
      }
    }
  }
}

}  // namespace sirno_fft_reference
