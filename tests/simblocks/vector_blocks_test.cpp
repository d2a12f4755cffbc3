// The vector-limit, minimum, logarithm and square-root blocks in the host:
// each against its library function, the boolean limit flag, the array
// ports and their counts, and the fractional roots' integer form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../mathlib/src/telvo_sqrt_int_forms.h"
#include "block_test_support.h"
#include "feedback_harness.h"
#include "plan_params.h"
#include "reference_helpers.h"
#include "telvo_log.h"
#include "telvo_sqrt.h"
#include "telvo_vectorlimit.h"
#include "telvo_vmin.h"

namespace {

using sfhost::scalar;
using sftest::FeedbackCase;
using sftest::Reference;
using sftest::StepInputs;
using sftest::StepOutputs;
using Values = std::vector<double>;

using sftest::I16;
using sftest::I32;
using sftest::SGL;
using sftest::U16;
// The two type ids that sftest does not supply under a short name here; the tables below use them
// beside I16, I32, SGL and U16.
constexpr int U32 = SF_TYPE_UINT32, BOOL = SF_TYPE_BOOLEAN;

// Builds the reference for a vector-limit block from its library function. The limit comes from
// the first dialog value, cast to the port type, and is captured by value, so the reference does
// not depend on p after this call. Ports are numbered from 1 here, while the host's own calls
// below number them from 0.
template <typename T, typename V, typename P>
Reference vector_limit(int (*function)(V*, const V*, const P*), const Values& p) {
  P s{static_cast<T>(p[0])};
  return [function, s](const StepInputs& in, StepOutputs& out) {
    V vin{in.get<T>(1), in.get<T>(2)}, vout;
    // The library returns an int while the third output is a single byte, so any nonzero result is
    // reduced to 1 before the comparison.
    uint8_t flag = function(&vout, &vin, &s) != 0 ? 1 : 0;
    out.set(1, vout.first);
    out.set(2, vout.second);
    out.set(3, flag);
  };
}

// Adapts a library function of a single argument to the factory form that FeedbackCase takes. The
// dialog values are ignored, as these blocks have no parameters.
template <typename T>
sftest::ReferenceFactory one_input(T (*function)(T)) {
  return [function](const Values&) -> Reference {
    return [function](const StepInputs& in, StepOutputs& out) { out.set(1, function(in.get<T>(1))); };
  };
}

TEST(VectorBlocks, TheScalarBlocksEqualTheirLibraryFunctionsInEveryWidth) {
  const FeedbackCase cases[] = {
      {"TELVO_VectorLimit_SF_F16",
       {},
       [](const Values& p) { return vector_limit<F16>(TELVO_VectorLimit_F16, p); }},
      {"TELVO_VectorLimit_SF_F32",
       {},
       [](const Values& p) { return vector_limit<F32>(TELVO_VectorLimit_F32, p); }},
      {"TELVO_VectorLimit_SF_FLT",
       {},
       [](const Values& p) { return vector_limit<FLT>(TELVO_VectorLimit_FLT, p); }},
      {"TELVO_Log10_SF_FLT",
       {},
       [](const Values&) -> Reference {
         // The logarithm takes its coefficient table as a second argument, so it does not fit
         // one_input and gets a reference of its own.
         return [](const StepInputs& in, StepOutputs& out) {
           out.set(1, TELVO_Log10_FLT(in.get<FLT>(1), &flttelvoLog10Coef));
         };
       }},
      {"TELVO_Sqrt_SF_F16", {}, one_input(TELVO_Sqrt_F16)},
      {"TELVO_Sqrt_SF_F32", {}, one_input(TELVO_Sqrt_F32)},
      {"TELVO_Sqrt_SF_FLT", {}, one_input(TELVO_Sqrt_FLT)},
  };
  for (const FeedbackCase& c : cases) sftest::expect_feedback_equals_reference(c, 3000);
}

// Below the limit the vector comes out unchanged with Out3 = 0; above it,
// scaled to the limit with Out3 = 1 (one byte, as a boolean port holds it).
TEST(VectorBlocks, TheVectorLimitFlagsAScaledVector) {
  // The limit and the two components are in port units: raw integers for the fixed-point blocks,
  // plain values for the float one. They are doubles so that one table holds the three types.
  struct Case {
    const char* block;
    double limit, first, second;
    bool scaled;
  };
  // In the first pair 16384 is 0.5 of full scale: 3000 and -4000 have length 5000 and pass, while
  // 20000 and 20000 have length 28284 and are scaled. The F32 rows are the same numbers times
  // 65536. In the float rows the lengths are about 0.316 and 1.0 against 0.5.
  const Case cases[] = {
      {"TELVO_VectorLimit_SF_F16", 16384, 3000, -4000, false},
      {"TELVO_VectorLimit_SF_F16", 16384, 20000, 20000, true},
      {"TELVO_VectorLimit_SF_F32", 1073741824, 196608000, -262144000, false},
      {"TELVO_VectorLimit_SF_F32", 1073741824, -1310720000, 1310720000, true},
      {"TELVO_VectorLimit_SF_FLT", 0.5, 0.3, 0.1, false},
      {"TELVO_VectorLimit_SF_FLT", 0.5, -0.6, 0.8, true},
  };
  for (const Case& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      auto block = sftest::compiled_block(c.block, width, {scalar(c.limit)});
      ASSERT_TRUE(block);
      sfhost::BlockHost& host = block->host;
      bool flt = host.declarations().inputs[0].type_id == SF_TYPE_SINGLE;
      // The scale also tells put and get which integer type to use. For a float block it comes out
      // as 2147483648 but has no effect, because flt is tested first in both lambdas and the unit
      // below is then 1.
      double scale = host.declarations().inputs[0].type_id == SF_TYPE_INT16 ? 32768.0 : 2147483648.0;
      // The host is written in the port's own C type, so the double from the table is converted
      // here. The table's integers are whole and within range, so the casts to int16 and int32
      // lose nothing.
      auto put = [&](int port, double value) {
        if (flt)
          host.set_input<float>(port, static_cast<float>(value));
        else if (scale == 32768.0)
          host.set_input<int16_t>(port, static_cast<int16_t>(value));
        else
          host.set_input<int32_t>(port, static_cast<int32_t>(value));
      };
      auto get = [&](int port) -> double {
        if (flt) return host.output_value<float>(port);
        if (scale == 32768.0) return host.output_value<int16_t>(port);
        return host.output_value<int32_t>(port);
      };
      put(0, c.first);
      put(1, c.second);
      ASSERT_TRUE(host.step().ok);
      // The size is checked first, since the next line reads the first element: the boolean port
      // must hold exactly one byte.
      ASSERT_EQ(host.output(2).size(), 1u);
      EXPECT_EQ(host.output(2)[0], c.scaled ? 1 : 0) << c.block << " " << c.first;
      if (!c.scaled) {
        // An unscaled vector is compared as the port's whole contents, not within a tolerance, so
        // a change of one unit in the last place would fail.
        EXPECT_EQ(host.output(0), host.input(0)) << c.block;
        EXPECT_EQ(host.output(1), host.input(1)) << c.block;
      } else {
        double unit = flt ? 1.0 : scale;
        // Dividing by the unit puts the types on one scale, so one tolerance serves them. For
        // 20000 and 20000 the outputs are about 11585 each, their length about 16384, and 16384 /
        // 32768 = 0.5. For int16 a tolerance of 2e-4 is between six and seven steps.
        EXPECT_NEAR(std::hypot(get(0), get(1)) / unit, c.limit / unit, 2e-4) << c.block;
        // The quotient of the components must survive the scaling: -0.6 / 0.8 = -0.75, and so must
        // -0.3 / 0.4 be. The scaled rows need a nonzero second component for this division.
        EXPECT_NEAR(get(0) / get(1), c.first / c.second, 1e-3) << "the direction stays";
      }
    }
  }
}

// Checks one minimum block in two ways: against indices worked out by hand for a fixed array, with
// the library function held to the same indices, and then against the library function on random
// arrays. T is the element type, N the type of both the count and the index.
template <typename T, typename N>
void expect_minimum_cases(const std::string& name, N (*function)(const T*, N)) {
  for (int width : sftest::block_widths(name)) {
    // The smallest value at 10 and again at 20; element 1 below element 0.
    std::vector<T> data(256);
    // The filler runs from 100 to 149 and repeats, so it stays above the -5 planted at 10 and 20.
    // Element 1 is 101, and raising element 0 to 200 makes the answer for two elements 1 instead
    // of 0.
    for (int i = 0; i < 256; ++i) data[i] = static_cast<T>(100 + i % 50);
    data[10] = data[20] = static_cast<T>(-5);
    data[0] = static_cast<T>(200);
    struct Case {
      double count;
      N index;
    };
    // Counts 0 and 1 give index 0. Count 2 compares 200 with 101 and gives 1. Count 15 ends before
    // the second -5 and gives 10; count 21 just includes it as the last element, and the tie goes
    // to 20, as it does for the full 256.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {15, 10}, {21, 20}, {256, 20}};
    for (const Case& c : cases) {
      auto block = sftest::compiled_block(name, width, {scalar(c.count)});
      ASSERT_TRUE(block);
      sfhost::BlockHost& host = block->host;
      // The port is filled to its full width whatever the count is. With a count of 2 the smaller
      // values at 10 and 20 are therefore present but must not be looked at.
      for (int i = 0; i < 256; ++i) host.set_input<T>(0, data[i], i);
      ASSERT_TRUE(host.step().ok);
      EXPECT_EQ(host.output_value<N>(0), c.index) << name << " P1 " << c.count;
      EXPECT_EQ(function(data.data(), static_cast<N>(c.count)), c.index);
    }
    // Random arrays, the count of the model.
    auto block = sftest::compiled_block(name, width, sftest::model_param_values(name));
    ASSERT_TRUE(block);
    sfhost::BlockHost& host = block->host;
    N count = static_cast<N>(sftest::model_params(name)[0]);
    // Seeding with the width makes a run repeatable while the 32-bit and 64-bit builds see
    // different arrays.
    std::mt19937 rng(width);
    for (int k = 0; k < 300; ++k) {
      sftest::random_inputs(k, rng, host);
      // The random values are read back from the host's input port, so the library function works
      // on exactly the array that the block is about to see.
      for (int i = 0; i < 256; ++i) data[i] = host.input_value<T>(0, i);
      ASSERT_TRUE(host.step().ok);
      ASSERT_EQ(host.output_value<N>(0), function(data.data(), count)) << name;
    }
  }
}

TEST(VectorBlocks, TheMinimumGivesTheLaterIndexOnTiesAndZeroBelowTwoElements) {
  // The index type is part of the contract: the F16 block counts and answers in 16 bits, the other
  // two in 32. Naming the types explicitly makes a library function with another signature fail to
  // compile.
  expect_minimum_cases<F16, uint16_t>("TELVO_VMin_SF_F16", TELVO_VMin_F16);
  expect_minimum_cases<F32, uint32_t>("TELVO_VMin_SF_F32", TELVO_VMin_F32);
  expect_minimum_cases<FLT, uint32_t>("TELVO_VMin_SF_FLT", TELVO_VMin_FLT);
}

// The first P1 elements are converted in place of Out1; every element after
// them is written as 0 (the host fills the outputs with 0xA5 before a step).
TEST(VectorBlocks, TheArrayLogarithmConvertsP1ElementsAndZeroesTheRest) {
  for (int width : sftest::block_widths("TELVO_VLog10_SF_FLT")) {
    // The counts cover an output that is zero throughout, a short start, a long partial run and
    // the full width, where no zeroed tail is left.
    for (uint32_t count : {0u, 3u, 3000u, 4096u}) {
      auto block = sftest::compiled_block("TELVO_VLog10_SF_FLT", width, {scalar(count)});
      ASSERT_TRUE(block);
      std::mt19937 rng(count);
      // The inputs stay positive, within the domain of the logarithm, and span twelve decades, so
      // results run from about -6 to 6.
      std::uniform_real_distribution<float> value(1e-6f, 1e6f);
      std::vector<float> in(4096);
      for (int i = 0; i < 4096; ++i) {
        in[i] = value(rng);
        block->host.set_input<float>(0, in[i], i);
      }
      ASSERT_TRUE(block->host.step().ok);
      for (uint32_t i = 0; i < 4096; ++i) {
        // The boundary is exact: with a count of 3, elements 0 to 2 are logarithms and element 3
        // is already 0. The comparison below is for equality, so the block must give the same
        // float as the library.
        float want = i < count ? TELVO_Log10_FLT(in[i], &flttelvoLog10Coef) : 0.0f;
        ASSERT_EQ(block->host.output_value<float>(0, static_cast<int>(i)), want)
            << "count " << count << " at " << i;
      }
      for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(block->host.input_value<float>(0, static_cast<int>(i)), in[i]) << "the input stays";
    }
  }
}

// The count is a double, as a dialog value is, so that the table can hold a negative number, a
// fraction and a number too large for 32 bits.
struct Refusal {
  const char* block;
  double count;
  const char* error;
};

TEST(VectorBlocks, ACountBeyondThePortWidthIsRefused) {
  // The values probe different ways out of range: 257 and 4097 are one past the port width, 65536
  // has 16 low bits of zero and would look like 0 if cut to 16 bits, -1 lies below the range, 2.5
  // is not whole, and 1e12 does not fit an unsigned 32-bit integer.
  const Refusal cases[] = {
      {"TELVO_VMin_SF_F16", 257, "Parameter 1 must be a whole number from 0 to 256"},
      {"TELVO_VMin_SF_F32", 65536, "Parameter 1 must be a whole number from 0 to 256"},
      {"TELVO_VMin_SF_FLT", -1, "Parameter 1 must be a whole number from 0 to 256"},
      {"TELVO_VMin_SF_FLT", 2.5, "Parameter 1 must be a whole number from 0 to 256"},
      {"TELVO_VLog10_SF_FLT", 4097, "Parameter 1 must be a whole number from 0 to 4096"},
      {"TELVO_VLog10_SF_FLT", 1e12, "Parameter 1 must be a whole number from 0 to 4096"},
  };
  for (const Refusal& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      // The block is loaded and compiled by hand here because the failed outcome and its exact
      // error text are the result under test; the other tests need a block that has compiled.
      sftest::LoadedBlock block(sftest::plugin_path(c.block, width));
      block.host.set_params({scalar(c.count)});
      sfhost::Outcome outcome = block.host.compile();
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.error, c.error) << c.block << " P1 " << c.count;
    }
  }
}

// The array inputs are read in place: neither shared with an output nor an
// expression in generated code; the rest as every input.
TEST(VectorBlocks, TheArrayPortsHaveTheirWidthsAndAttributes) {
  struct Case {
    const char* block;
    int in_type, in_width, out_type, out_width;
  };
  const Case cases[] = {
      {"TELVO_VMin_SF_F16", I16, 256, U16, 1},
      {"TELVO_VMin_SF_F32", I32, 256, U32, 1},
      {"TELVO_VMin_SF_FLT", SGL, 256, U32, 1},
      {"TELVO_VLog10_SF_FLT", SGL, 4096, SGL, 4096},
  };
  for (const Case& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      // A count of 1 is within the range of both block kinds, so one value serves the whole table;
      // the declarations checked below do not concern the count itself.
      auto block = sftest::compiled_block(c.block, width, {scalar(1)});
      ASSERT_TRUE(block);
      const sfhost::Declarations& d = block->host.declarations();
      ASSERT_EQ(d.inputs.size(), 1u);
      ASSERT_EQ(d.outputs.size(), 1u);
      const sfhost::PortDecl& in = d.inputs[0];
      EXPECT_EQ(in.type_id, c.in_type);
      EXPECT_EQ(in.width, c.in_width);
      EXPECT_FALSE(in.overwritable || in.accepts_expression) << c.block;
      EXPECT_TRUE(in.direct_feedthrough && in.required_contiguous) << c.block;
      EXPECT_EQ(in.complexity, SF_REAL);
      EXPECT_EQ(in.optimisation, SF_OPTIM_REUSABLE | SF_OPTIM_LOCAL);
      EXPECT_EQ(d.outputs[0].type_id, c.out_type);
      EXPECT_EQ(d.outputs[0].width, c.out_width);
      ASSERT_EQ(d.runtime.size(), 1u);
      // The run-time count is 16 bits wide just where the output index is. The logarithm's float
      // output falls to the other branch, so its count is expected as a 32-bit unsigned integer.
      EXPECT_EQ(d.runtime[0].type_id, c.out_type == U16 ? U16 : U32) << c.block << " p1";
    }
  }
}

// Type ids in port order; the length of a list is the number of ports or parameters the table
// states for the block.
struct PortTypes {
  const char* block;
  std::vector<int> params, inputs, outputs;
};

TEST(VectorBlocks, PortAndParameterTypesFollowTheBlockTables) {
  const PortTypes cases[] = {
      {"TELVO_VectorLimit_SF_F16", {I16}, {I16, I16}, {I16, I16, BOOL}},
      {"TELVO_VectorLimit_SF_F32", {I32}, {I32, I32}, {I32, I32, BOOL}},
      {"TELVO_VectorLimit_SF_FLT", {SGL}, {SGL, SGL}, {SGL, SGL, BOOL}},
      {"TELVO_Log10_SF_FLT", {}, {SGL}, {SGL}},
      {"TELVO_Sqrt_SF_F16", {}, {I16}, {I16}},
      {"TELVO_Sqrt_SF_F32", {}, {I32}, {I32}},
      {"TELVO_Sqrt_SF_FLT", {}, {SGL}, {SGL}},
  };
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

// The fractional roots are the integer bit-by-bit form, not the FPU's.
TEST(VectorBlocks, TheFractionalRootsAreTheIntegerForm) {
  // The 16-bit root is checked over its whole input range, negative values included: 65536 steps
  // on one compiled block for each width.
  for (int width : sftest::block_widths("TELVO_Sqrt_SF_F16")) {
    auto block = sftest::compiled_block("TELVO_Sqrt_SF_F16", width);
    ASSERT_TRUE(block);
    // The loop variable is an int on purpose of range: an int16_t could not exceed INT16_MAX, so
    // the loop's condition would never become false.
    for (int x = INT16_MIN; x <= INT16_MAX; ++x) {
      block->host.set_input<int16_t>(0, static_cast<int16_t>(x));
      ASSERT_TRUE(block->host.step().ok);
      ASSERT_EQ(block->host.output_value<int16_t>(0), telvo_sqrt_int_f16(static_cast<F16>(x))) << x;
    }
  }
  for (int width : sftest::block_widths("TELVO_Sqrt_SF_F32")) {
    auto block = sftest::compiled_block("TELVO_Sqrt_SF_F32", width);
    ASSERT_TRUE(block);
    // The root of 0.5: 16 significant bits in the integer form (the FPU form gives 0x5A827980).
    block->host.set_input<int32_t>(0, 0x40000000);
    ASSERT_TRUE(block->host.step().ok);
    EXPECT_EQ(block->host.output_value<int32_t>(0), telvo_sqrt_int_f32(0x40000000));
    // The low half tells the two forms apart: it is 0x7980 in the FPU value quoted above and 0 in
    // the integer form, whose 16 significant bits all lie in the high half.
    EXPECT_EQ(block->host.output_value<int32_t>(0) & 0xFFFF, 0);
  }
}

}  // namespace
