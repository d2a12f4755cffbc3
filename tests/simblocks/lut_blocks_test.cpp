// The look-up table blocks in the host: the table layout the library reads,
// the entries the inputs reach, inputs beyond the table kept at its ends,
// the shape and range checks of the dialog values, and the port tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "guarded_array.h"
#include "plan_params.h"
#include "reference_helpers.h"
#include "telvo_lut1d.h"
#include "telvo_lut2d.h"

namespace {

using sfhost::Matrix;
using sfhost::scalar;

using sftest::I16;
using sftest::I32;
using sftest::SGL;

template <typename T>
T step(sfhost::BlockHost& host, T in1) {
  host.set_input<T>(0, in1);
  EXPECT_TRUE(host.step().ok);
  return host.output_value<T>(0);
}

template <typename T>
T step(sfhost::BlockHost& host, T in1, T in2) {
  host.set_input<T>(1, in2);
  return step(host, in1);
}

const std::vector<double> kNine = {-30000, -20000, -9000, -1000, 0, 4000, 12000, 25000, 32767};

// P1 = 2 and P3 = 4: four intervals per unit, x = 0 at the fifth entry, so
// inputs from -1 to just below 1 read entries 0 to 8 and nothing else. The
// library reads a copy of the table against an inaccessible page on either
// side: any read beyond entries 0 to 8 would fault.
TEST(LutBlocks, TheLayoutExampleReadsEntriesZeroToEight) {
  std::vector<F16> entries(kNine.begin(), kNine.end());
  sftest::GuardedArray<F16> after(entries, sftest::GuardSide::after),
      before(entries, sftest::GuardSide::before);
  for (int width : sftest::block_widths("TELVO_Lut1D_SF_F16")) {
    auto block =
        sftest::compiled_block("TELVO_Lut1D_SF_F16", width, {scalar(2), sfhost::row(kNine), scalar(4)});
    ASSERT_TRUE(block);
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(step<int16_t>(block->host, static_cast<int16_t>((k - 4) * 8192)), entries[k]) << k;
    for (int x = INT16_MIN; x <= INT16_MAX; ++x) {
      TELVO_Lut1DParams_F16 low{2, after.data() + 4}, high{2, before.data() + 4};
      F16 want = TELVO_Lut1D_F16(static_cast<F16>(x), &low);
      ASSERT_EQ(TELVO_Lut1D_F16(static_cast<F16>(x), &high), want);
      ASSERT_EQ(step<int16_t>(block->host, static_cast<int16_t>(x)), want) << x;
    }
  }
}

TEST(LutBlocks, ARowAndAColumnOfTheSameValuesGiveTheSameResults) {
  for (int width : sftest::block_widths("TELVO_Lut1D_SF_FLT")) {
    std::vector<double> values = {-1.0, -0.7, -0.4, -0.1, 0.0, 0.2, 0.45, 0.8, 1.0};
    auto by_row =
        sftest::compiled_block("TELVO_Lut1D_SF_FLT", width, {scalar(2), sfhost::row(values), scalar(4)});
    auto by_column =
        sftest::compiled_block("TELVO_Lut1D_SF_FLT", width, {scalar(2), sfhost::column(values), scalar(4)});
    ASSERT_TRUE(by_row && by_column);
    std::mt19937 rng(width);
    std::uniform_real_distribution<float> input(-1.0f, 1.0f);
    for (int k = 0; k < 2000; ++k) {
      float x = input(rng);
      ASSERT_EQ(step<float>(by_row->host, x), step<float>(by_column->host, x)) << x;
    }
  }
}

// The library always reads two entries; a table of one has no interval and
// gives its entry for every input.
TEST(LutBlocks, ATableOfOneEntryPassesTheCheckAndGivesItsEntry) {
  auto f16 = sftest::compiled_block("TELVO_Lut1D_SF_F16", 64, {scalar(3), sfhost::row({1234}), scalar(0)});
  auto flt = sftest::compiled_block("TELVO_Lut1D_SF_FLT", 64, {scalar(3), sfhost::row({0.5}), scalar(0)});
  ASSERT_TRUE(f16 && flt);
  for (int x : {INT16_MIN, -1, 0, 1, INT16_MAX})
    EXPECT_EQ(step<int16_t>(f16->host, static_cast<int16_t>(x)), 1234) << x;
  for (float x : {-1e30f, -1.0f, 0.0f, 0.25f, 1e30f}) EXPECT_EQ(step<float>(flt->host, x), 0.5f) << x;
}

// With P3 = 0 only inputs from 0 upwards lie inside; below, the block gives
// the first entry (the start of the first interval), where the library
// alone would read before the table.
TEST(LutBlocks, WithTheFirstEntryAtZeroNegativeInputsGiveTheFirstEntry) {
  std::vector<F16> entries(kNine.begin(), kNine.end());
  for (int width : sftest::block_widths("TELVO_Lut1D_SF_F16")) {
    auto block =
        sftest::compiled_block("TELVO_Lut1D_SF_F16", width, {scalar(3), sfhost::row(kNine), scalar(0)});
    ASSERT_TRUE(block);
    TELVO_Lut1DParams_F16 p{3, entries.data()};
    for (int x = INT16_MIN; x <= INT16_MAX; x += 3) {
      F16 got = step<int16_t>(block->host, static_cast<int16_t>(x));
      ASSERT_EQ(got, x < 0 ? entries[0] : TELVO_Lut1D_F16(static_cast<F16>(x), &p)) << x;
    }
  }
}

// A table shorter than the inputs: an input above it gives what the largest
// input inside gives, one below what the smallest inside gives.
TEST(LutBlocks, InputsBeyondAShortTableGiveWhatItsEndsGive) {
  // Entries -1 to 3 around P3 = 1: inside are [-0.25, 1) for P1 = 2.
  std::vector<double> five = {-8000, -1000, 3000, 9000, 20000};
  for (int width : sftest::block_widths("TELVO_Lut1D_SF_F16")) {
    auto block =
        sftest::compiled_block("TELVO_Lut1D_SF_F16", width, {scalar(2), sfhost::row(five), scalar(1)});
    ASSERT_TRUE(block);
    int16_t lowest = step<int16_t>(block->host, int16_t{-8192});
    int16_t highest = step<int16_t>(block->host, int16_t{24575});
    EXPECT_EQ(lowest, -8000);
    for (int x : {INT16_MIN, -8193, -20000})
      EXPECT_EQ(step<int16_t>(block->host, static_cast<int16_t>(x)), lowest);
    for (int x : {24576, 30000, INT16_MAX})
      EXPECT_EQ(step<int16_t>(block->host, static_cast<int16_t>(x)), highest);
  }
  std::vector<double> q31 = {-2147483648.0, -1000000000, 0, 1500000000, 2147483647};
  auto f32 = sftest::compiled_block("TELVO_Lut1D_SF_F32", 32, {scalar(3), sfhost::row(q31), scalar(3)});
  ASSERT_TRUE(f32);
  // Entries -3 to 1 around P3 = 3 for P1 = 3: inside are [-3/8, 1/8).
  const int32_t eighth = 1 << 28;
  int32_t lowest = step<int32_t>(f32->host, -3 * eighth);
  int32_t highest = step<int32_t>(f32->host, eighth - 1);
  EXPECT_EQ(lowest, INT32_MIN);
  for (int32_t x : {INT32_MIN, -3 * eighth - 1}) EXPECT_EQ(step<int32_t>(f32->host, x), lowest);
  for (int32_t x : {eighth, INT32_MAX}) EXPECT_EQ(step<int32_t>(f32->host, x), highest);
}

// Float inputs have no range: far beyond the table, infinite or NaN.
TEST(LutBlocks, FloatInputsOfAnySizeStayAtTheTablesEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  for (int width : sftest::block_widths("TELVO_Lut1D_SF_FLT")) {
    auto block = sftest::compiled_block("TELVO_Lut1D_SF_FLT", width,
                                        {scalar(2), sfhost::row({-1.0, -0.5, 0.0, 0.5, 2.0}), scalar(2)});
    ASSERT_TRUE(block);
    for (float x : {-0.5000001f, -1.0f, -1e10f, -3e9f, -1e38f, -inf})
      EXPECT_EQ(step<float>(block->host, x), -1.0f) << x;
    for (float x : {0.5f, 1.0f, 3e9f, 1e38f, inf}) EXPECT_NEAR(step<float>(block->host, x), 2.0f, 1e-6f) << x;
    EXPECT_TRUE(std::isnan(step<float>(block->host, std::nanf(""))));
  }
  for (int width : sftest::block_widths("TELVO_Lut2D_SF_FLT")) {
    auto block =
        sftest::compiled_block("TELVO_Lut2D_SF_FLT", width, sftest::model_param_values("TELVO_Lut2D_SF_FLT"));
    ASSERT_TRUE(block);
    EXPECT_EQ(step<float>(block->host, -inf, -inf), -1.0f);
    EXPECT_NEAR(step<float>(block->host, inf, inf), 1.0f, 1e-6f);
    EXPECT_TRUE(std::isnan(step<float>(block->host, 0.5f, std::nanf(""))));
    EXPECT_TRUE(std::isnan(step<float>(block->host, std::nanf(""), 0.5f)));
  }
}

// Rows of 2^P2 + 1 = 5 entries, entry (row, column) = 100 row + column,
// the entry for (0, 0) at row 2 (P4 = 10): In1 = i / 2 reads row 2 + i,
// In2 = j / 4 column j.
TEST(LutBlocks, InTwoDimensionsIn2MovesAlongARowAndIn1FromRowToRow) {
  std::vector<double> grid;
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column) grid.push_back(100 * row + column);
  std::vector<F16> entries(grid.begin(), grid.end());
  for (int width : sftest::block_widths("TELVO_Lut2D_SF_F16")) {
    auto block = sftest::compiled_block("TELVO_Lut2D_SF_F16", width,
                                        {scalar(1), scalar(2), sfhost::row(grid), scalar(10)});
    ASSERT_TRUE(block);
    for (int i = -2; i <= 1; ++i)
      for (int j = 0; j <= 3; ++j)
        EXPECT_EQ(step<int16_t>(block->host, static_cast<int16_t>(i * 16384), static_cast<int16_t>(j * 8192)),
                  100 * (2 + i) + j)
            << i << " " << j;
    // Between the grid points the library's interpolation; a negative In2
    // stays at the row's first column instead of reading the row before.
    TELVO_Lut2DParams_F16 p{1, 2, entries.data() + 10};
    std::mt19937 rng(width);
    for (int k = 0; k < 4000; ++k) {
      int16_t x1 = static_cast<int16_t>(rng()), x2 = static_cast<int16_t>(rng() & 0x7FFF);
      ASSERT_EQ(step<int16_t>(block->host, x1, x2), TELVO_Lut2D_F16(x1, x2, &p)) << x1 << " " << x2;
      ASSERT_EQ(step<int16_t>(block->host, x1, static_cast<int16_t>(-1 - x2)), TELVO_Lut2D_F16(x1, 0, &p));
    }
  }
}

TEST(LutBlocks, TheFloatTwoDimensionalTableEqualsTheLibraryInsideIt) {
  std::vector<Matrix> params = sftest::model_param_values("TELVO_Lut2D_SF_FLT");
  std::vector<FLT> entries(params[2].values.begin(), params[2].values.end());
  TELVO_Lut2DParams_FLT p{1, 1, entries.data() + 6};
  for (int width : sftest::block_widths("TELVO_Lut2D_SF_FLT")) {
    auto block = sftest::compiled_block("TELVO_Lut2D_SF_FLT", width, params);
    ASSERT_TRUE(block);
    std::mt19937 rng(width);
    std::uniform_real_distribution<float> x1(-1.0f, 1.0f), x2(0.0f, 1.0f);
    for (int k = 0; k < 4000; ++k) {
      float a = x1(rng), b = x2(rng);
      ASSERT_EQ(step<float>(block->host, a, b), TELVO_Lut2D_FLT(a, b, &p)) << a << " " << b;
    }
  }
}

struct Refusal {
  const char* block;
  std::vector<Matrix> params;
  const char* error;
};

TEST(LutBlocks, TheChecksRefuseShiftsTablesAndEntriesBeyondWhatTheTableHolds) {
  const Matrix nine = sfhost::row(kNine), grid = sfhost::matrix(1, 25, 0);
  const Refusal cases[] = {
      {"TELVO_Lut1D_SF_F16", {scalar(2), nine, scalar(9)}, "Parameter 3 must be a whole number from 0 to 8"},
      {"TELVO_Lut1D_SF_F16", {scalar(2), nine, scalar(-1)}, "Parameter 3 must be a whole number from 0 to 8"},
      {"TELVO_Lut1D_SF_F16",
       {scalar(2), nine, scalar(2.5)},
       "Parameter 3 must be a whole number from 0 to 8"},
      {"TELVO_Lut1D_SF_F16",
       {scalar(2), nine, scalar(std::nan(""))},
       "Parameter 3 must be a whole number from 0 to 8"},
      {"TELVO_Lut1D_SF_F16",
       {scalar(16), nine, scalar(4)},
       "Parameter 1 must be a whole number from 0 to 15"},
      {"TELVO_Lut1D_SF_F16",
       {scalar(-1), nine, scalar(4)},
       "Parameter 1 must be a whole number from 0 to 15"},
      {"TELVO_Lut1D_SF_F16",
       {scalar(2), sfhost::empty(), scalar(0)},
       "Parameter 2 must hold at least 1 value"},
      {"TELVO_Lut1D_SF_F16", {scalar(2), sfhost::matrix(3, 3, 1), scalar(4)}, "Parameter 2 must be a vector"},
      {"TELVO_Lut1D_SF_F16",
       {scalar(2), sfhost::matrix(40000, 1, 0), scalar(35000)},
       "Parameter 3 must be a whole number from 0 to 32767"},
      {"TELVO_Lut1D_SF_F32",
       {scalar(32), nine, scalar(4)},
       "Parameter 1 must be a whole number from 0 to 31"},
      {"TELVO_Lut1D_SF_FLT",
       {scalar(31), nine, scalar(4)},
       "Parameter 1 must be a whole number from 0 to 30"},
      {"TELVO_Lut1D_SF_FLT",
       {scalar(2), nine, scalar(100)},
       "Parameter 3 must be a whole number from 0 to 8"},
      {"TELVO_Lut2D_SF_F16",
       {scalar(1), scalar(2), grid, scalar(25)},
       "Parameter 4 must be a whole number from 0 to 24"},
      {"TELVO_Lut2D_SF_F16",
       {scalar(1), scalar(16), grid, scalar(0)},
       "Parameter 2 must be a whole number from 0 to 15"},
      {"TELVO_Lut2D_SF_F16",
       {scalar(1), scalar(2), sfhost::empty(), scalar(0)},
       "Parameter 3 must hold at least 1 value"},
      {"TELVO_Lut2D_SF_FLT",
       {scalar(1), scalar(1), sfhost::matrix(5, 3, 0), scalar(0)},
       "Parameter 3 must be a vector"},
      {"TELVO_Lut2D_SF_FLT",
       {scalar(31), scalar(1), grid, scalar(0)},
       "Parameter 1 must be a whole number from 0 to 30"},
  };
  for (const Refusal& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      sftest::LoadedBlock block(sftest::plugin_path(c.block, width));
      block.host.set_params(c.params);
      sfhost::Outcome outcome = block.host.compile();
      EXPECT_FALSE(outcome.ok) << c.block;
      EXPECT_EQ(outcome.error, c.error) << c.block << " w" << width;
      EXPECT_TRUE(block.host.declarations().inputs.empty()) << "no ports after a refusal";
    }
  }
}

// An empty table waits for the full pass, as the frame's checks do.
TEST(LutBlocks, AnEmptyTablePassesTheSizesOnlyPass) {
  for (const char* name : {"TELVO_Lut1D_SF_F16", "TELVO_Lut2D_SF_FLT"}) {
    sftest::LoadedBlock block(sftest::plugin_path(name, 64));
    std::vector<Matrix> params = sftest::model_param_values(name);
    params[params.size() - 2] = sfhost::empty();
    block.host.set_params(params);
    EXPECT_TRUE(block.host.sizes_pass().ok) << name;
    EXPECT_FALSE(block.host.compile().ok) << name;
  }
}

struct PortTypes {
  const char* block;
  std::vector<int> params, inputs, outputs;
};

TEST(LutBlocks, PortAndParameterTypesFollowTheBlockTables) {
  const PortTypes cases[] = {
      {"TELVO_Lut1D_SF_F16", {I16, I16, I16}, {I16}, {I16}},
      {"TELVO_Lut1D_SF_F32", {I32, I32, I32}, {I32}, {I32}},
      {"TELVO_Lut1D_SF_FLT", {I32, SGL, I32}, {SGL}, {SGL}},
      {"TELVO_Lut2D_SF_F16", {I16, I16, I16, I16}, {I16, I16}, {I16}},
      {"TELVO_Lut2D_SF_FLT", {I32, I32, SGL, I32}, {SGL, SGL}, {SGL}},
  };
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

}  // namespace
