// The signal-processing blocks: complex and real FFT, matrix-vector and dot
// product, the two windows and the third-octave analysis. Each block
// against its library function called directly on the same frames, every
// output element bit for bit (the part beyond the used length zero); the
// FFTs against a plain double-precision DFT and the product against a plain
// column-major loop; lengths beyond the ports refused or clamped.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "sirno_accuracy.h"
#include "sirno_dotprodreal.h"
#include "sirno_fft.h"
#include "sirno_fftr2c.h"
#include "sirno_sgemv.h"
#include "sirno_tables.h"
#include "sirno_thirdoctave.h"
#include "sirno_window.h"

namespace {

using Frame = std::vector<float>;
// A complex sample takes two floats, re then im, so 64 floats hold up to 32 complex values, the 32
// twiddle floats hold 16 and the 34 split floats hold 17. The 31 bands are numbered -16 to 14, the
// range in_table tests below.
constexpr int kFrame = 64, kTwiddles = 32, kSplit = 34, kBands = 31;

// Each call advances the caller's generator by `size` draws, so the order in which a test builds
// its frames decides their contents. Swapping two calls changes the data of both.
Frame random_frame(std::size_t size, std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Frame frame(size);
  for (float& x : frame) x = value(rng);
  return frame;
}

// A table's floats at the front of a port of `width`, random values after it.
Frame padded(const std::vector<SIRNO_Complex_FLT>& table, std::size_t width, std::mt19937& rng) {
  // The random fill comes first and the table overwrites its front. The entries behind a short
  // table are therefore nonzero, and a transform that used them would miss the plain DFT.
  Frame frame = random_frame(width, rng);
  // Only whole pairs are copied and a table longer than the port is cut. With width 34 the last
  // pair is k = 16, at elements 32 and 33.
  for (std::size_t k = 0; k < table.size() && 2 * k + 1 < width; ++k) {
    frame[2 * k] = table[k].re;
    frame[2 * k + 1] = table[k].im;
  }
  return frame;
}

// This is a view, not a copy: the pointer holds only while the frame lives and keeps its size. It
// relies on SIRNO_Complex_FLT being two adjacent floats, the same order in which padded() writes
// re and im.
const SIRNO_Complex_FLT* as_complex(const Frame& frame) {
  return reinterpret_cast<const SIRNO_Complex_FLT*>(frame.data());
}

void set_frame(sfhost::BlockHost& host, int port, const Frame& frame) {
  // The copy below takes its length from the port, so a shorter frame would be read past its end.
  // A failed ASSERT leaves only this helper, not the calling test. Ports count from 0 here and
  // from 1 in the message.
  ASSERT_EQ(host.input(port).size(), frame.size() * sizeof(float)) << "In" << port + 1;
  std::memcpy(host.input(port).data(), frame.data(), host.input(port).size());
}

// Returns a copy of the port's bytes, so the result stays as it was when the host steps again.
Frame output_frame(const sfhost::BlockHost& host, int port) {
  Frame frame(host.output(port).size() / sizeof(float));
  std::memcpy(frame.data(), host.output(port).data(), host.output(port).size());
  return frame;
}

// Bits equal, element by element.
void expect_same_bits(const Frame& got, const Frame& want, const std::string& what) {
  // The sizes must agree before the loop, which indexes both frames by the length of `got`.
  // Comparing bits tells -0.0 from 0.0 and accepts two identical NaNs; comparing floats with ==
  // would do neither.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k)
    ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k]))
        << what << " element " << k << ": " << got[k] << " against " << want[k];
}

// The library's in-place function on a copy of the used part of a frame,
// the rest of the port zero.
Frame in_place(const Frame& input, std::size_t used, std::size_t width,
               const std::function<void(float*)>& f) {
  // The zeros laid down here are what the block's output must show beyond the used length. `used`
  // counts floats, not complex samples, and may exceed neither the input's size nor `width`.
  Frame frame(width, 0.0f);
  std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(used), frame.begin());
  f(frame.data());
  return frame;
}

// The forward transform by its definition, unscaled, in n * n steps. It shares neither code nor
// twiddle tables with the library, so it can expose an error that block and library have in
// common.
std::vector<std::complex<double>> plain_dft(const std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> bins(n);
  // Reducing j * k modulo n keeps the angle within one turn, where the double result is most
  // accurate. For n = 8, j = 3, k = 5 the product 15 becomes 7, an angle of -2 pi * 7/8.
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = 0; j < n; ++j)
      bins[k] += x[j] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / n);
  return bins;
}

// ---- complex FFT ----

Frame fft_twiddle_port(uint32_t n, std::mt19937& rng) {
  // N = 0 needs no twiddles, but the port still has to be filled, so the table is asked for length
  // 1 instead of 0.
  return padded(sirno_tables::fft_twiddles(n == 0 ? 1 : n), kTwiddles, rng);
}

TEST(SignalBlocks, ComplexFftEqualsTheLibraryAndAPlainDft) {
  for (int width : sftest::block_widths("SIRNO_FFT_SF_FLT")) {
    // N counts complex samples, so 32 fills the 64 floats of the frame. N is a compile-time
    // parameter of the block, hence a newly compiled block for each value.
    for (uint32_t n : {0u, 1u, 2u, 8u, 16u, 32u}) {
      SCOPED_TRACE("w" + std::to_string(width) + " N = " + std::to_string(n));
      auto block = sftest::compiled_block("SIRNO_FFT_SF_FLT", width, {sfhost::scalar(n)});
      ASSERT_TRUE(block);
      // The seed depends on N alone, so every width of the block gets the same frames.
      std::mt19937 rng(n + 1);
      Frame input = random_frame(kFrame, rng), twiddles = fft_twiddle_port(n, rng);
      set_frame(block->host, 0, input);
      set_frame(block->host, 1, twiddles);
      ASSERT_TRUE(block->host.step().ok);
      Frame got = output_frame(block->host, 0);
      // The library gets the same twiddles as the block's port, so this comparison would not
      // notice a wrong table. That is left to the DFT check below. 2 * n floats are used, two per
      // complex sample.
      expect_same_bits(got,
                       in_place(input, 2 * n, kFrame,
                                [&](float* data) {
                                  SIRNO_FFT_FLT(reinterpret_cast<SIRNO_Complex_FLT*>(data), n,
                                                as_complex(twiddles));
                                }),
                       "Out1");
      // N = 0 has no bins, and n - 1 would wrap around. For N = 1 the bound below would be 2 *
      // bit_width(0) = 0, leaving no room for any rounding.
      if (n < 2) continue;
      std::vector<std::complex<double>> x(n), bins(n);
      for (uint32_t j = 0; j < n; ++j) x[j] = {input[2 * j], input[2 * j + 1]};
      for (uint32_t k = 0; k < n; ++k) bins[k] = {got[2 * k], got[2 * k + 1]};
      // The bound grows by 2 ulps with each doubling of N, since bit_width(n - 1) is log2 N for a
      // power of two: N = 8 gives bit_width(7) = 3 and so 6 ulps, N = 32 gives 10.
      EXPECT_LE(sirno_accuracy::block_error_ulps(bins, plain_dft(x)), 2.0 * std::bit_width(n - 1));
    }
  }
}

// ---- real FFT ----

TEST(SignalBlocks, RealFftEqualsTheLibraryAndAPlainDft) {
  for (int width : sftest::block_widths("SIRNO_FFTr2c_SF_FLT")) {
    for (uint32_t n : {0u, 2u, 4u, 16u, 48u, 64u}) {
      SCOPED_TRACE("w" + std::to_string(width) + " N = " + std::to_string(n));
      auto block = sftest::compiled_block("SIRNO_FFTr2c_SF_FLT", width, {sfhost::scalar(n)});
      ASSERT_TRUE(block);
      std::mt19937 rng(n + 100);
      // For N = 0 and N = 2 the tables of length 4 stand in, so the ports hold valid numbers
      // although the transform is that short.
      sirno_tables::RealFftTables tables = sirno_tables::real_fft_tables(n < 4 ? 4 : n);
      // The declarators are evaluated from left to right, so the generator serves input, twiddles,
      // split_a and split_b in that order for every width.
      Frame input = random_frame(kFrame, rng), twiddles = padded(tables.twiddle, kTwiddles, rng),
            split_a = padded(tables.splitA, kSplit, rng), split_b = padded(tables.splitB, kSplit, rng);
      set_frame(block->host, 0, input);
      set_frame(block->host, 1, twiddles);
      set_frame(block->host, 2, split_a);
      set_frame(block->host, 3, split_b);
      ASSERT_TRUE(block->host.step().ok);
      Frame got = output_frame(block->host, 0);
      // Here N counts real samples and the spectrum replaces them in the same N floats, so the
      // used part is n, not 2 * n as for the complex FFT.
      expect_same_bits(got,
                       in_place(input, n, kFrame,
                                [&](float* data) {
                                  SIRNO_FFTr2c_FLT(data, n, as_complex(twiddles), as_complex(split_a),
                                                   as_complex(split_b));
                                }),
                       "Out1");
      // 48 is no power of two: the block passes it on, the spectrum is the library's affair.
      if (n < 4 || !std::has_single_bit(n)) continue;
      // The output has room for bins 0 to N/2 - 1. The upper half of a real signal's spectrum
      // mirrors the lower one and adds nothing, but bin N/2 itself is not compared.
      std::vector<std::complex<double>> x(n), bins(n / 2);
      for (uint32_t j = 0; j < n; ++j) x[j] = input[j];
      // Bin 0 of a real input has no imaginary part, so got[1] has to come out near zero. A layout
      // that packed the bin N/2 value there would fail.
      for (uint32_t k = 0; k < n / 2; ++k) bins[k] = {got[2 * k], got[2 * k + 1]};
      std::vector<std::complex<double>> want = plain_dft(x);
      // The plain DFT yields all N bins; cutting it to the first half gives both vectors the same
      // length.
      want.resize(n / 2);
      // The bound is taken from the full length N, although only N/2 bins are compared: N = 16
      // allows 2 * bit_width(15) = 8 ulps.
      EXPECT_LE(sirno_accuracy::block_error_ulps(bins, want), 2.0 * std::bit_width(n - 1));
    }
  }
}

// ---- matrix-vector product ----

struct Gemv {
  // The matrix lies column by column with M elements to a column, without gaps, so a smaller M
  // moves every column after the first. y is an input here; the block's result comes back from
  // run_gemv.
  Frame a, x, y;
  float alpha, beta;
};

// Sets all five inputs before the single step, so nothing from an earlier run on the same host
// enters the product.
Frame run_gemv(sfhost::BlockHost& host, const Gemv& g) {
  host.set_input<float>(0, g.alpha);
  set_frame(host, 1, g.a);
  set_frame(host, 2, g.x);
  host.set_input<float>(3, g.beta);
  set_frame(host, 4, g.y);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
  // function that returns a Frame.
  EXPECT_TRUE(host.step().ok);
  return output_frame(host, 0);
}

TEST(SignalBlocks, MatrixVectorProductEqualsTheLibraryAndAColumnMajorLoop) {
  for (int width : sftest::block_widths("SIRNO_SGEMV_SF_FLT")) {
    for (uint32_t m = 0; m <= 4; ++m) {
      for (uint32_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE("w" + std::to_string(width) + " M = " + std::to_string(m) +
                     ", N = " + std::to_string(n));
        auto block =
            sftest::compiled_block("SIRNO_SGEMV_SF_FLT", width, {sfhost::scalar(m), sfhost::scalar(n)});
        ASSERT_TRUE(block);
        // m * 5 + n differs for each pair as n stays below 5: M = 1, N = 2 gives 7. No two sizes
        // share their data.
        std::mt19937 rng(m * 5 + n);
        // Braced initializers are evaluated from left to right, so a, x and y are drawn in that
        // order.
        Gemv g{random_frame(16, rng), random_frame(4, rng), random_frame(4, rng), 0.75f, -0.5f};
        Frame got = run_gemv(block->host, g);
        // The library updates y in place, so the expected frame starts from the first M elements
        // of y, and the rows from M on must be zero.
        expect_same_bits(
            got,
            in_place(g.y, m, 4,
                     [&](float* y) { SIRNO_SGEMV_FLT(m, n, g.alpha, g.a.data(), g.x.data(), g.beta, y); }),
            "Out1");
        // Element (i, j) lies at i + j * m; for M = 2 element (1, 2) is a[5]. With N = 0 the sum
        // stays 0 and the row must equal beta * y.
        for (uint32_t i = 0; i < m; ++i) {
          double sum = 0;
          for (uint32_t j = 0; j < n; ++j) sum += static_cast<double>(g.a[i + j * m]) * g.x[j];
          double want = g.beta * static_cast<double>(g.y[i]) + g.alpha * sum;
          // The tolerance is absolute. It suits these inputs because no element of a, x or y
          // exceeds 1 in size; it grows with N, to 24 unit roundoffs for N = 4.
          EXPECT_NEAR(got[i], want, (n + 2) * 4 * sirno_accuracy::kUnitRoundoff) << "row " << i;
        }
      }
    }
  }
}

// M = 2, N = 3 reads A's first six elements column by column; beta = 0 and
// alpha = 1 give A x whatever finite y holds.
TEST(SignalBlocks, MatrixVectorProductReadsOnlyTheUsedPartOfItsPorts) {
  auto block = sftest::compiled_block("SIRNO_SGEMV_SF_FLT", 64, {sfhost::scalar(2), sfhost::scalar(3)});
  ASSERT_TRUE(block);
  // NaN marks what must not be read: any of A's last ten elements or x[3] in a sum would turn the
  // row into NaN, which equals nothing. The two 7s lie in rows beyond M and must come out as zero.
  Frame a(16, std::nanf("")), x = {1.0f, 10.0f, 100.0f, std::nanf("")}, y = {3e30f, -3e30f, 7.0f, 7.0f};
  const float used[6] = {1, 2, 3, 4, 5, 6};  // (0,0) (1,0) (0,1) (1,1) (0,2) (1,2)
  std::copy(std::begin(used), std::end(used), a.begin());
  Frame got = run_gemv(block->host, {a, x, y, 1.0f, 0.0f});
  // Row 0 is 1*1 + 3*10 + 5*100 = 531 and row 1 is 2*1 + 4*10 + 6*100 = 642. Floats hold these
  // numbers exactly, so the test can ask for equality.
  EXPECT_EQ(got, (Frame{1 + 30 + 500, 2 + 40 + 600, 0.0f, 0.0f}));
}

// ---- dot product and windows ----

TEST(SignalBlocks, DotProductEqualsTheLibrary) {
  for (int width : sftest::block_widths("SIRNO_DotProdReal_SF_FLT")) {
    for (uint32_t n : {0u, 1u, 17u, 64u}) {
      auto block = sftest::compiled_block("SIRNO_DotProdReal_SF_FLT", width, {sfhost::scalar(n)});
      ASSERT_TRUE(block);
      std::mt19937 rng(n + 7);
      Frame a = random_frame(kFrame, rng), b = random_frame(kFrame, rng);
      set_frame(block->host, 0, a);
      set_frame(block->host, 1, b);
      ASSERT_TRUE(block->host.step().ok);
      // N here is the block's own parameter, and both sides read the same two frames. The values
      // beyond N are random, so a sum over too many elements gives a different result.
      float want = SIRNO_DotProdReal_FLT(a.data(), b.data(), n);
      EXPECT_EQ(std::bit_cast<uint32_t>(block->host.output_value<float>(0)), std::bit_cast<uint32_t>(want))
          << "w" << width << " N = " << n;
      // Agreement with the library alone would not fix the value of an empty sum, so it is pinned
      // to zero.
      if (n == 0) {
        EXPECT_EQ(block->host.output_value<float>(0), 0.0f);
      }
    }
  }
}

// A window of N = 0 writes zeros: the output never shows what its buffer held.
TEST(SignalBlocks, WindowsEqualTheLibraryAndZeroWhatTheyDoNotUse) {
  struct Case {
    const char* block;
    uint32_t n;
    // `used` counts floats and n counts samples: a complex window of N = 3 uses 6 floats of the
    // frame. `window` is the width of In2, which has one real factor per sample and so only 32 for
    // the complex block.
    std::size_t used, window;
    bool complex;
  } cases[] = {
      {"SIRNO_WindowReal_SF_FLT", 0, 0, 64, false},   {"SIRNO_WindowReal_SF_FLT", 5, 5, 64, false},
      {"SIRNO_WindowReal_SF_FLT", 64, 64, 64, false}, {"SIRNO_WindowComplex_SF_FLT", 0, 0, 32, true},
      {"SIRNO_WindowComplex_SF_FLT", 3, 6, 32, true}, {"SIRNO_WindowComplex_SF_FLT", 32, 64, 32, true},
  };
  for (const Case& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      auto block = sftest::compiled_block(c.block, width, {sfhost::scalar(c.n)});
      ASSERT_TRUE(block);
      std::mt19937 rng(c.n + 11);
      Frame input = random_frame(kFrame, rng), window = random_frame(c.window, rng);
      set_frame(block->host, 0, input);
      set_frame(block->host, 1, window);
      ASSERT_TRUE(block->host.step().ok);
      // With N = 0 nothing is copied from the input, so the expected frame is all zeros although
      // the block's input is random.
      expect_same_bits(output_frame(block->host, 0),
                       in_place(input, c.used, kFrame,
                                [&](float* data) {
                                  if (c.complex)
                                    SIRNO_WindowComplex_FLT(reinterpret_cast<SIRNO_Complex_FLT*>(data), c.n,
                                                            window.data());
                                  else
                                    SIRNO_WindowReal_FLT(data, c.n, window.data());
                                }),
                       std::string(c.block) + " w" + std::to_string(width) + " N = " + std::to_string(c.n));
    }
  }
}

// ---- third-octave analysis ----

struct ThirdOctave {
  uint32_t n;
  // Both band numbers are inclusive and signed, so one band has first == last.
  int32_t first, last;
  float sample_freq = 8000.0f;
};

struct ThirdOctaveResult {
  uint32_t count;
  // bands[0] is the level of the first band asked for, whatever its number, and the entries after
  // the last level stay zero.
  Frame bands, spectrum;
};

// The library on its own buffers, with the settings as the block's inputs give them.
ThirdOctaveResult library_third_octave(const Frame& input, float scale, const ThirdOctave& s,
                                       const Frame& window, const Frame& twiddles, const Frame& split_a,
                                       const Frame& split_b) {
  // N is an input that changes from step to step, so it is clamped to the frame and not refused at
  // compile time. The comparison with this result holds the block to the same limit.
  uint32_t n = std::min<uint32_t>(s.n, kFrame);
  // params only points into the caller's frames, which must outlive the library call below.
  SIRNO_ThirdOctaveParams_FLT params{
      n,       window.data(), as_complex(twiddles), as_complex(split_a), as_complex(split_b),
      s.first, s.last,        s.sample_freq};
  ThirdOctaveResult result{0, Frame(kBands, 0.0f), Frame(kFrame, 0.0f)};
  // The function transforms its frame in place, so it works on this copy and the caller's input
  // stays intact for the check of refused frames.
  std::copy(input.begin(), input.begin() + n, result.spectrum.begin());
  result.count = SIRNO_ThirdOctave_FLT(result.spectrum.data(), result.bands.data(), scale, &params);
  return result;
}

TEST(SignalBlocks, ThirdOctaveEqualsTheLibraryAndRefusesBandsOutsideItsTable) {
  const ThirdOctave cases[] = {
      {64, -8, 5},    // every band the frame resolves at 8 kHz
      {64, 0, 0},     // one band: one level in Out2[0]
      {32, -5, 1},    // a shorter frame
      {64, -17, 0},   // below the table
      {64, 0, 15},    // above the table
      {64, 3, 2},     // the last band before the first
      {64, -16, 0},   // the lowest edge on bin 0
      {64, 0, 8},     // the highest edge beyond bin N/2
      {1000, -8, 5},  // N beyond the frame ports: all 64 samples
      {UINT32_MAX, 0, 0}, {0, 0, 0},
  };
  for (int width : sftest::block_widths("SIRNO_ThirdOctave_SF_FLT")) {
    // N, the bands and the sample rate are inputs, not parameters, so one compiled block runs all
    // cases in turn. Levels left over from an earlier case would differ from the zeros expected
    // behind the current ones.
    auto block = sftest::compiled_block("SIRNO_ThirdOctave_SF_FLT", width);
    ASSERT_TRUE(block);
    sfhost::BlockHost& host = block->host;
    for (const ThirdOctave& s : cases) {
      SCOPED_TRACE("w" + std::to_string(width) + " N = " + std::to_string(s.n) + ", bands " +
                   std::to_string(s.first) + " to " + std::to_string(s.last));
      // The tables follow the length really used, and never less than 4: N = 1000 gives 64, N = 32
      // stays 32, N = 0 gives 4.
      uint32_t table_n = std::min<uint32_t>(std::max<uint32_t>(s.n, 4), kFrame);
      // The band sum can be negative; the cast wraps it around, which is well defined for unsigned
      // numbers and still gives a repeatable seed.
      std::mt19937 rng(s.n + static_cast<uint32_t>(s.first * 31 + s.last));
      sirno_tables::RealFftTables tables = sirno_tables::real_fft_tables(table_n);
      Frame input = random_frame(kFrame, rng), window = random_frame(kFrame, rng),
            twiddles = padded(tables.twiddle, kTwiddles, rng), split_a = padded(tables.splitA, kSplit, rng),
            split_b = padded(tables.splitB, kSplit, rng);
      const float scale = 2.5f;
      set_frame(host, 0, input);
      host.set_input<float>(1, scale);
      // N goes in unclamped, so the limit has to come from the block itself.
      host.set_input<uint32_t>(2, s.n);
      set_frame(host, 3, window);
      set_frame(host, 4, twiddles);
      set_frame(host, 5, split_a);
      set_frame(host, 6, split_b);
      host.set_input<int32_t>(7, s.first);
      host.set_input<int32_t>(8, s.last);
      host.set_input<float>(9, s.sample_freq);
      ASSERT_TRUE(host.step().ok);
      ThirdOctaveResult want = library_third_octave(input, scale, s, window, twiddles, split_a, split_b);
      EXPECT_EQ(host.output_value<uint32_t>(0), want.count);
      expect_same_bits(output_frame(host, 1), want.bands, "Out2");
      expect_same_bits(output_frame(host, 2), want.spectrum, "Out3");
      // This covers only the band numbers. A case inside the table may still be turned down for
      // its band edges; for those the test asks no more than agreement with the library.
      bool in_table = s.first >= -16 && s.last <= 14 && s.first <= s.last;
      if (!in_table) {
        // The cases that get here all have N = 64, so the whole input was copied into the
        // spectrum. With a shorter frame the tail would be zero and the comparison below would
        // fail.
        EXPECT_EQ(want.count, 0u);
        // The frame stays as copied, untransformed.
        expect_same_bits(Frame(want.spectrum.begin(), want.spectrum.begin() + 64), input, "refused frame");
      }
      if (s.n == 64 && s.first == 0 && s.last == 0) {
        EXPECT_EQ(want.count, 1u);
      }
      // The count is last - first + 1, here 5 + 8 + 1 = 14.
      if (s.n == 64 && s.first == -8 && s.last == 5) {
        EXPECT_EQ(want.count, 14u);
      }
    }
  }
}

// ---- declarations and refusals ----

struct Declared {
  const char* block;
  // Type ids in declaration order; an empty list means the block takes no compile-time parameters.
  std::vector<int> params;
  std::vector<std::pair<int, int>> inputs, outputs;  // type, width
};

TEST(SignalBlocks, PortsParametersAndWidthsFollowTheBlockTables) {
  constexpr int SGL = SF_TYPE_SINGLE, U32 = SF_TYPE_UINT32, I32 = SF_TYPE_INT32;
  const Declared cases[] = {
      {"SIRNO_FFT_SF_FLT", {U32}, {{SGL, 64}, {SGL, 32}}, {{SGL, 64}}},
      {"SIRNO_FFTr2c_SF_FLT", {U32}, {{SGL, 64}, {SGL, 32}, {SGL, 34}, {SGL, 34}}, {{SGL, 64}}},
      {"SIRNO_SGEMV_SF_FLT", {U32, U32}, {{SGL, 1}, {SGL, 16}, {SGL, 4}, {SGL, 1}, {SGL, 4}}, {{SGL, 4}}},
      {"SIRNO_DotProdReal_SF_FLT", {U32}, {{SGL, 64}, {SGL, 64}}, {{SGL, 1}}},
      {"SIRNO_WindowReal_SF_FLT", {U32}, {{SGL, 64}, {SGL, 64}}, {{SGL, 64}}},
      {"SIRNO_WindowComplex_SF_FLT", {U32}, {{SGL, 64}, {SGL, 32}}, {{SGL, 64}}},
      {"SIRNO_ThirdOctave_SF_FLT",
       {},
       {{SGL, 64},
        {SGL, 1},
        {U32, 1},
        {SGL, 64},
        {SGL, 32},
        {SGL, 34},
        {SGL, 34},
        {I32, 1},
        {I32, 1},
        {SGL, 1}},
       {{U32, 1}, {SGL, 31}, {SGL, 64}}},
  };
  for (const Declared& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      // A block must compile before its declarations can be read, and 1 is a valid length for
      // every parameter here.
      std::vector<sfhost::Matrix> values(c.params.size(), sfhost::scalar(1));
      auto block = sftest::compiled_block(c.block, width, values);
      ASSERT_TRUE(block);
      const sfhost::Declarations& d = block->host.declarations();
      std::vector<int> params;
      for (const sfhost::RuntimeParam& p : d.runtime) params.push_back(p.type_id);
      EXPECT_EQ(params, c.params) << c.block;
      // Reduces the ports to pairs of type and width, so that one comparison covers their number
      // and order as well.
      auto shape = [](const std::vector<sfhost::PortDecl>& ports) {
        std::vector<std::pair<int, int>> result;
        for (const sfhost::PortDecl& port : ports) result.emplace_back(port.type_id, port.width);
        return result;
      };
      EXPECT_EQ(shape(d.inputs), c.inputs) << c.block;
      EXPECT_EQ(shape(d.outputs), c.outputs) << c.block;
      // A vector input is read in place: neither overwritable nor an expression.
      for (std::size_t port = 0; port < d.inputs.size(); ++port) {
        // For the matrix-vector block In1, alpha with width 1, must have both flags set, and In2,
        // the matrix with width 16, neither.
        bool scalar = d.inputs[port].width == 1;
        EXPECT_EQ(d.inputs[port].overwritable, scalar) << c.block << " In" << port + 1;
        EXPECT_EQ(d.inputs[port].accepts_expression, scalar) << c.block << " In" << port + 1;
      }
    }
  }
}

// A length beyond its ports would run the library past them: refused before
// the first step, the largest length that fits accepted.
TEST(SignalBlocks, LengthsBeyondThePortsAreRefused) {
  struct Case {
    const char* block;
    // One value for each parameter, as double, so that a fraction such as 1.5 can be passed too.
    std::vector<double> largest;
    int param;  // from 1: the one made too large
    const char* error;
  } cases[] = {
      {"SIRNO_FFT_SF_FLT", {32}, 1, "Parameter 1 must be a whole number from 0 to 32"},
      {"SIRNO_FFTr2c_SF_FLT", {64}, 1, "Parameter 1 must be a whole number from 0 to 64"},
      {"SIRNO_SGEMV_SF_FLT", {4, 4}, 1, "Parameter 1 must be a whole number from 0 to 4"},
      {"SIRNO_SGEMV_SF_FLT", {4, 4}, 2, "Parameter 2 must be a whole number from 0 to 4"},
      {"SIRNO_DotProdReal_SF_FLT", {64}, 1, "Parameter 1 must be a whole number from 0 to 64"},
      {"SIRNO_WindowReal_SF_FLT", {64}, 1, "Parameter 1 must be a whole number from 0 to 64"},
      {"SIRNO_WindowComplex_SF_FLT", {32}, 1, "Parameter 1 must be a whole number from 0 to 32"},
  };
  for (const Case& c : cases) {
    std::vector<sfhost::Matrix> values;
    for (double value : c.largest) values.push_back(sfhost::scalar(value));
    // The largest lengths must compile first; otherwise a block that refused everything would pass
    // the loop below.
    sftest::LoadedBlock fits(sftest::plugin_path(c.block, 64));
    fits.host.set_params(values);
    EXPECT_TRUE(fits.host.compile().ok) << c.block;
    // One above the limit, a negative number and a fraction. For a limit of 32 these are 33, -1
    // and 1.5, and all three must give the same message.
    for (double bad : {c.largest[c.param - 1] + 1, -1.0, 1.5}) {
      // Only the parameter under test changes and the others keep their largest valid value, so
      // the message must name this one.
      values[c.param - 1] = sfhost::scalar(bad);
      // A new block for each bad value, so an error status from the previous attempt cannot pass
      // for this one's.
      sftest::LoadedBlock loaded(sftest::plugin_path(c.block, 64));
      loaded.host.set_params(values);
      EXPECT_FALSE(loaded.host.compile().ok) << c.block << " P" << c.param << " = " << bad;
      ASSERT_TRUE(loaded.host.error_status().has_value()) << c.block;
      EXPECT_EQ(*loaded.host.error_status(), c.error) << c.block << " P" << c.param << " = " << bad;
    }
  }
}

}  // namespace
