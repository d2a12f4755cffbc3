// The complex FFT against FFTW's single-precision transforms, both
// directions (the table decides which), and the sizes without a transform.
#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstring>
#include <vector>

#include "sirno_accuracy.h"
#include "sirno_fft.h"
#include "sirno_fft_reference.h"
#include "sirno_fftw_oracle.h"
#include "sirno_tables.h"

namespace {

using sirno_accuracy::block_error_ulps;

std::vector<SIRNO_Complex_FLT> random_elements(uint32_t n, uint64_t stream) {
  std::vector<float> values = sirno_accuracy::random_block(2 * size_t{n}, stream);
  std::vector<SIRNO_Complex_FLT> data(n);
  std::memcpy(data.data(), values.data(), values.size() * sizeof(float));
  return data;
}

std::vector<std::complex<float>> as_complex(const std::vector<SIRNO_Complex_FLT>& data) {
  std::vector<std::complex<float>> result;
  for (auto e : data) result.emplace_back(e.re, e.im);
  return result;
}

sirno_fftw::Spectrum as_spectrum(const std::vector<SIRNO_Complex_FLT>& data) {
  sirno_fftw::Spectrum result;
  for (auto e : data) result.emplace_back(e.re, e.im);
  return result;
}

TEST(SirnoFft, MatchesFftwInBothDirections) {
  if (!sirno_fftw::available())
    GTEST_SKIP() << "FFTW single precision (libfftw3-dev) not found at configure time";
  for (uint32_t n : {2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 1024u, 4096u, 65536u}) {
    const double limit = 2.0 * std::bit_width(n - 1);  // two ulps of the largest bin per stage
    struct Direction {
      std::vector<SIRNO_Complex_FLT> twiddle;
      int sign;
    } directions[] = {{sirno_tables::fft_twiddles(n), -1}, {sirno_tables::inverse_fft_twiddles(n), +1}};
    for (const auto& direction : directions) {
      std::vector<SIRNO_Complex_FLT> data = random_elements(n, n);
      sirno_fftw::Spectrum reference = sirno_fftw::complex_dft(as_complex(data), direction.sign);
      SIRNO_FFT_FLT(data.data(), n, direction.twiddle.data());
      EXPECT_LE(block_error_ulps(as_spectrum(data), reference), limit)
          << "N = " << n << ", sign " << direction.sign;
    }
  }
}

TEST(SirnoFft, ForwardThenInverseGivesNTimesTheInput) {
  const uint32_t n = 512, stages = 9;
  std::vector<SIRNO_Complex_FLT> input = random_elements(n, 1), data = input;
  SIRNO_FFT_FLT(data.data(), n, sirno_tables::fft_twiddles(n).data());
  SIRNO_FFT_FLT(data.data(), n, sirno_tables::inverse_fft_twiddles(n).data());
  sirno_fftw::Spectrum scaled;
  for (auto e : input) scaled.emplace_back(double{e.re} * n, double{e.im} * n);
  // Two transforms, each within the limit of the FFTW comparison.
  EXPECT_LE(block_error_ulps(as_spectrum(data), scaled), 2 * 2.0 * stages);
}

// The host build runs the butterflies four at a time in another order; the
// simulation build (simulation_build_test.cpp) one at a time.
TEST(SirnoFft, SameBitsAsTheButterfliesInTheirPlainOrder) {
  sirno_fft_reference::expect_library_gives_reference_bits();
}

TEST(SirnoFft, SizesBelowTwoLeaveTheDataAlone) {
  for (uint32_t n : {0u, 1u}) {
    // A signalling NaN would change if the element went through arithmetic.
    std::vector<SIRNO_Complex_FLT> data = {{std::bit_cast<float>(0x7f800001u), -0.0f}, {1.0f, 2.0f}};
    const std::vector<SIRNO_Complex_FLT> before = data;
    SIRNO_FFT_FLT(data.data(), n, nullptr);
    EXPECT_EQ(std::memcmp(data.data(), before.data(), data.size() * sizeof(SIRNO_Complex_FLT)), 0)
        << "N = " << n;
  }
}

}  // namespace
