// FFTW's single-precision transforms as the oracle of the SIRNO FFT tests.
// The build defines KV_HAVE_FFTW3F and links fftw3f when it finds them; without
// them available() is false and the tests that need the oracle skip.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#ifdef KV_HAVE_FFTW3F
#include <fftw3.h>
#endif

namespace sirno_fftw {

using Spectrum = std::vector<std::complex<double>>;

constexpr bool available() {
#ifdef KV_HAVE_FFTW3F
  return true;
#else
  return false;
#endif
}

// The unscaled n-point DFT of x, forward (sign -1) or backward (sign +1).
inline Spectrum complex_dft(const std::vector<std::complex<float>>& x, int sign) {
  Spectrum result(x.size());
#ifdef KV_HAVE_FFTW3F
  int n = static_cast<int>(x.size());
  auto* in = fftwf_alloc_complex(x.size());
  auto* out = fftwf_alloc_complex(x.size());
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    in[i][0] = x[i].real();
    in[i][1] = x[i].imag();
  }
  fftwf_execute(plan);
  for (int i = 0; i < n; ++i) result[i] = {out[i][0], out[i][1]};
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
#else
  (void)sign;
#endif
  return result;
}

// Bins 0 .. n/2 of the DFT of the n real samples x.
inline Spectrum real_dft(const std::vector<float>& x) {
  Spectrum result(x.size() / 2 + 1);
#ifdef KV_HAVE_FFTW3F
  int n = static_cast<int>(x.size());
  auto* in = fftwf_alloc_real(x.size());
  auto* out = fftwf_alloc_complex(result.size());
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) in[i] = x[i];
  fftwf_execute(plan);
  for (size_t k = 0; k < result.size(); ++k) result[k] = {out[k][0], out[k][1]};
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
#endif
  return result;
}

}  // namespace sirno_fftw
