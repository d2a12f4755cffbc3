// The real FFT against FFTW's single-precision real transform: bins 0 to
// N/2 - 1 in place of the samples, bin 0 purely real.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "sirno_accuracy.h"
#include "sirno_fftr2c.h"
#include "sirno_fftw_oracle.h"
#include "sirno_tables.h"

namespace {

// Checks the in-place real FFT, which turns n samples into n/2 complex bins using tables supplied
// by the caller. Accuracy is measured against FFTW and skipped without it; the tiny sizes need no
// oracle.
TEST(SirnoFftr2c, MatchesFftwBinsBelowNyquist) {
  if (!sirno_fftw::available())
    GTEST_SKIP() << "FFTW single precision (libfftw3-dev) not found at configure time";
  for (uint32_t n : {4u, 8u, 16u, 32u, 64u, 128u, 512u, 2048u, 8192u, 65536u}) {
    // Two ulps per doubling of n: n = 8 gives bit_width(7) = 3, so 6 ulps.
    const double limit = 2.0 * std::bit_width(n - 1);
    sirno_tables::RealFftTables tables = sirno_tables::real_fft_tables(n);
    std::vector<float> data = sirno_accuracy::random_block(n, n);
    // Must come before the library call, which overwrites data.
    sirno_fftw::Spectrum reference = sirno_fftw::real_dft(data);
    // block_error_ulps indexes got by the reference's length, so both must hold n/2 bins.
    reference.pop_back();  // bin N/2 is not kept
    SIRNO_FFTr2c_FLT(data.data(), n, tables.twiddle.data(), tables.splitA.data(), tables.splitB.data());
    sirno_fftw::Spectrum got;
    for (uint32_t k = 0; k < n / 2; ++k) got.emplace_back(data[2 * k], data[2 * k + 1]);
    EXPECT_LE(sirno_accuracy::block_error_ulps(got, reference), limit) << "N = " << n;
    // Comparing bits also rejects -0.0.
    EXPECT_EQ(std::bit_cast<uint32_t>(data[1]), 0u) << "bin 0 is real, N = " << n;
  }
}

TEST(SirnoFftr2c, BlocksWithoutAnElementAreLeftAlone) {
  for (uint32_t n : {0u, 1u}) {
    // A signalling NaN, which arithmetic would turn quiet and so change its bits.
    std::vector<float> data = {std::bit_cast<float>(0x7f800001u), 3.0f};
    SIRNO_FFTr2c_FLT(data.data(), n, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::bit_cast<uint32_t>(data[0]), 0x7f800001u) << "N = " << n;
    EXPECT_EQ(data[1], 3.0f) << "N = " << n;
  }
}

}  // namespace
