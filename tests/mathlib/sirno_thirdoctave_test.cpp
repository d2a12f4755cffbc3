// Third-octave analysis: the band-edge table, the band levels against FFTW's
// spectrum summed over the bins that the band definition gives (a bin k lies
// in a band when its lower edge is below k fs / N and its upper edge at or
// above), every bin in exactly one band, empty bands, and the refused settings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "sirno_accuracy.h"
#include "sirno_fftw_oracle.h"
#include "sirno_tables.h"
#include "sirno_thirdoctave.h"

namespace {

constexpr int kEdgeOfBand0 = 16;

struct Settings {
  uint32_t n;
  float sampleFreq;
  int32_t firstBand, lastBand;
};

std::vector<float> hann(uint32_t n) {
  std::vector<float> w(n);
  for (uint32_t i = 0; i < n; ++i)
    w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
  return w;
}

// The caller's side of one analysis: tables, window and settings.
struct Analysis {
  Analysis(const Settings& settings, std::vector<float> window_values)
      : tables(sirno_tables::real_fft_tables(settings.n)), window(std::move(window_values)) {
    params = {settings.n,           window.data(),      tables.twiddle.data(), tables.splitA.data(),
              tables.splitB.data(), settings.firstBand, settings.lastBand,     settings.sampleFreq};
  }
  uint32_t bands() const { return static_cast<uint32_t>(params.lastBand - params.firstBand + 1); }

  sirno_tables::RealFftTables tables;
  std::vector<float> window;
  SIRNO_ThirdOctaveParams_FLT params;
};

// The bins of band b by its definition, in double precision.
struct BinRange {
  uint32_t lo, hi;  // empty when lo > hi
};

BinRange band_bins(const Settings& settings, int32_t band) {
  double binsPerHz = settings.n / double{settings.sampleFreq};
  double lower = binsPerHz * fltLowFreqs[band + kEdgeOfBand0];
  double upper = binsPerHz * fltLowFreqs[band + kEdgeOfBand0 + 1];
  return {static_cast<uint32_t>(std::floor(lower)) + 1, static_cast<uint32_t>(std::floor(upper))};
}

// The single-precision bin factor must not decide a bin: every edge of the
// settings lie clearly between two bins.
void expect_edges_clear_of_bins(const Settings& settings) {
  double binsPerHz = settings.n / double{settings.sampleFreq};
  for (int32_t i = settings.firstBand + kEdgeOfBand0; i <= settings.lastBand + kEdgeOfBand0 + 1; ++i) {
    double position = binsPerHz * fltLowFreqs[i];
    ASSERT_GT(std::abs(position - std::round(position)), 1e-4)
        << "edge " << i << " of the fixture sits on a bin";
  }
}

TEST(SirnoThirdOctave, BandEdgesAreTheThirdOctaveSeriesRoundedToSingle) {
  for (int i = 0; i < 32; ++i) {
    float expected = static_cast<float>(1000.0 * std::exp2((2.0 * i - 33.0) / 6.0));
    EXPECT_EQ(std::bit_cast<uint32_t>(fltLowFreqs[i]), std::bit_cast<uint32_t>(expected)) << "entry " << i;
  }
  EXPECT_EQ(fltLowFreqs[16], 890.898743f);  // 1000 x 2^(-1/6), the lower edge of band 0
}

// Levels against FFTW. A level is sqrt(f) times the L2 norm of the band's
// bins, so a bin error of at most delta moves it by at most sqrt(f x bins) x
// delta; summing the bins adds a relative rounding of a few ulps per bin.
void expect_levels_match_fftw(const Settings& settings, float scale, uint64_t stream) {
  expect_edges_clear_of_bins(settings);
  Analysis analysis(settings, hann(settings.n));
  std::vector<float> data = sirno_accuracy::random_block(settings.n, stream);
  std::vector<float> windowed(settings.n);
  for (uint32_t i = 0; i < settings.n; ++i) windowed[i] = data[i] * analysis.window[i];
  sirno_fftw::Spectrum bins = sirno_fftw::real_dft(windowed);
  double largest = 0;
  for (auto x : bins) largest = std::max(largest, std::abs(x));
  const double delta = 2.0 * std::bit_width(settings.n - 1) * sirno_accuracy::ulp_at(largest);
  const double factor = 2.0 * scale / (double{static_cast<float>(settings.n)} * settings.sampleFreq);

  std::vector<float> out(analysis.bands(), -1.0f);
  ASSERT_EQ(SIRNO_ThirdOctave_FLT(data.data(), out.data(), scale, &analysis.params), analysis.bands());
  for (int32_t band = settings.firstBand; band <= settings.lastBand; ++band) {
    BinRange range = band_bins(settings, band);
    float got = out[band - settings.firstBand];
    if (range.lo > range.hi) {
      EXPECT_EQ(std::bit_cast<uint32_t>(got), 0u) << "empty band " << band << " of N = " << settings.n;
      continue;
    }
    double power = 0;
    for (uint32_t k = range.lo; k <= range.hi; ++k) power += std::norm(bins[k]);
    double expected = std::sqrt(factor * power);
    double count = range.hi - range.lo + 1;
    double tolerance =
        std::sqrt(factor * count) * delta + (count + 4) * 2 * sirno_accuracy::kUnitRoundoff * expected;
    EXPECT_NEAR(got, expected, tolerance) << "band " << band << " (bins " << range.lo << " to " << range.hi
                                          << ") of N = " << settings.n << ", fs = " << settings.sampleFreq;
  }
}

TEST(SirnoThirdOctave, LevelsMatchTheFftwSpectrumOverEachBandsBins) {
  if (!sirno_fftw::available())
    GTEST_SKIP() << "FFTW single precision (libfftw3-dev) not found at configure time";
  const Settings cases[] = {
      {1024, 48000.0f, -12, 13},
      {4096, 44100.0f, -16, 12},
      {256, 8000.0f, -13, 5},  // the low bands hold no bin
      {64, 48000.0f, 0, 13},   // bands 0, 1 and 3 hold no bin
  };
  uint64_t stream = 0;
  for (const Settings& settings : cases) expect_levels_match_fftw(settings, 3.5f, ++stream);
}

// 1024 samples at 48 kHz, band 0: bins 20 to 23 (19.006 and 23.946 bins are its edges).
TEST(SirnoThirdOctave, Band0Of1024SamplesAt48kHzSumsBins20To23) {
  if (!sirno_fftw::available())
    GTEST_SKIP() << "FFTW single precision (libfftw3-dev) not found at configure time";
  const Settings settings{1024, 48000.0f, 0, 0};
  BinRange range = band_bins(settings, 0);
  ASSERT_EQ(range.lo, 20u);
  ASSERT_EQ(range.hi, 23u);
  expect_levels_match_fftw(settings, 1.0f, 7);
}

// A sine exactly on bin k has all its power in bin k (rectangular window):
// exactly the band that the definition gives shows it, or none when k lies
// outside the reported bands. An empty band next to it stays 0.
TEST(SirnoThirdOctave, EveryBinShowsInExactlyOneBand) {
  const Settings cases[] = {{64, 48000.0f, 0, 13}, {256, 8000.0f, -13, 5}, {512, 22050.0f, -13, 9}};
  for (const Settings& settings : cases) {
    expect_edges_clear_of_bins(settings);
    Analysis analysis(settings, std::vector<float>(settings.n, 1.0f));
    for (uint32_t k = 1; k < settings.n / 2; ++k) {
      std::vector<float> data(settings.n);
      for (uint32_t i = 0; i < settings.n; ++i)
        data[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * k * i / settings.n));
      std::vector<float> out(analysis.bands());
      ASSERT_EQ(SIRNO_ThirdOctave_FLT(data.data(), out.data(), 1.0f, &analysis.params), analysis.bands())
          << "N = " << settings.n;
      std::optional<int32_t> home;
      for (int32_t band = settings.firstBand; band <= settings.lastBand; ++band) {
        BinRange range = band_bins(settings, band);
        if (range.lo <= k && k <= range.hi) home = band;
      }
      // The sine's level is sqrt(2 / (N fs) x (N/2)^2); the rounding of the others lies far below.
      const double n = settings.n;
      const double level = std::sqrt(2.0 / (n * settings.sampleFreq) * n * n / 4.0);
      for (int32_t band = settings.firstBand; band <= settings.lastBand; ++band) {
        float got = out[band - settings.firstBand];
        if (home == band)
          EXPECT_NEAR(got, level, 1e-4 * level)
              << "bin " << k << " in its band " << band << ", N = " << settings.n;
        else
          EXPECT_LT(got, 1e-4 * level) << "bin " << k << " shows in band " << band << ", N = " << settings.n;
      }
    }
  }
}

TEST(SirnoThirdOctave, RefusesBandsOutsideTheTableOrTheUsableBins) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Settings settings;
    uint32_t result;
  } cases[] = {
      {"first band below the table", {64, 48000.0f, -17, 0}, 0},
      {"last band beyond the table", {64, 48000.0f, 0, 15}, 0},
      {"first band above the last", {64, 48000.0f, 5, 4}, 0},
      {"lowest edge below bin 1 (0.94 bins)", {64, 48000.0f, -1, 5}, 0},
      {"lowest edge at 0.99 bins", {64, 57500.0f, 0, 13}, 0},
      {"lowest edge at 1.02 bins", {64, 56000.0f, 0, 13}, 14},
      {"highest edge at 32.2 bins, past the last bin 31", {64, 45000.0f, 0, 13}, 0},
      {"highest edge at 31.9 bins", {64, 45396.0f, 0, 13}, 14},
      {"highest edge at the Nyquist bin and beyond (38 bins)", {64, 48000.0f, 0, 14}, 0},
      {"sample frequency 0", {64, 0.0f, 0, 13}, 0},
      {"negative sample frequency", {64, -48000.0f, 0, 13}, 0},
      {"sample frequency NaN", {64, nan, 0, 13}, 0},
  };
  for (const Case& c : cases) {
    Analysis analysis(c.settings, hann(c.settings.n));
    std::vector<float> data = sirno_accuracy::random_block(c.settings.n, 3);
    const std::vector<float> before = data;
    std::vector<float> out(32, -1.0f);
    EXPECT_EQ(SIRNO_ThirdOctave_FLT(data.data(), out.data(), 1.0f, &analysis.params), c.result) << c.what;
    if (c.result != 0) continue;
    EXPECT_EQ(std::memcmp(data.data(), before.data(), data.size() * sizeof(float)), 0)
        << c.what << ": data changed";
    EXPECT_EQ(out, std::vector<float>(32, -1.0f)) << c.what << ": a level was written";
  }
}

}  // namespace
