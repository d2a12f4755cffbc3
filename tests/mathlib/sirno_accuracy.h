// Inputs and error measures of the SIRNO tests. Transform errors grow with
// the block's largest value, not with each output's own size (an output near
// zero carries the rounding of the large ones), so they are counted in units
// in the last place of the largest reference magnitude.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace sirno_accuracy {

constexpr uint64_t kSeed = 0x7369'726e'6f66'6674;  // fixed: every run checks the same blocks
constexpr double kUnitRoundoff = 0x1p-24;          // half an ulp of 1 in single precision

// n values uniform in [-1, 1), drawn with the fixed seed plus stream.
inline std::vector<float> random_block(size_t n, uint64_t stream) {
  std::mt19937_64 random(kSeed + stream);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> block(n);
  for (auto& v : block) v = uniform(random);
  return block;
}

// One ulp of single precision at magnitude m (m > 0).
inline double ulp_at(double m) { return std::ldexp(1.0, std::ilogb(m) - 23); }

// The largest difference of the two spectra, in ulps of the reference's largest magnitude.
inline double block_error_ulps(const std::vector<std::complex<double>>& got,
                               const std::vector<std::complex<double>>& reference) {
  double largest = 0, error = 0;
  for (size_t k = 0; k < reference.size(); ++k) {
    largest = std::max(largest, std::abs(reference[k]));
    error = std::max(error, std::abs(got[k] - reference[k]));
  }
  return largest == 0 ? error : error / ulp_at(largest);
}

}  // namespace sirno_accuracy
