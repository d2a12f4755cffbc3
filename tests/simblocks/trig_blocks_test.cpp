// The trigonometric blocks: each block of the families against its library
// function on the same inputs, in every width it is built for; the port and
// parameter types of the block tables; the four-quadrant arc tangent at the
// origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "block_test_support.h"
#include "feedback_harness.h"
#include "reference_helpers.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"
#include "telvo_cos.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_tan.h"

namespace {

using sftest::FeedbackCase;
using sftest::Reference;
using sftest::ReferenceFactory;
using sftest::StepInputs;
using sftest::StepOutputs;
using Values = std::vector<double>;

using sftest::I16;
using sftest::I32;
using sftest::kFloat;
using sftest::SGL;

// Two stages: the factory takes parameter values, which these blocks do not have, and returns the
// Reference that is run per step. T and Table are deduced from both arguments, so a function
// paired with the coefficient table of another format does not compile. Just the table's address
// is kept, so it must outlive the Reference; the tables passed below are library globals.
template <typename T, typename Table>
ReferenceFactory one_input(T (*function)(T, const Table*), const Table* table) {
  return [function, table](const Values&) -> Reference {
    return [function, table](const StepInputs& in, StepOutputs& out) {
      out.set(1, function(in.get<T>(1), table));
    };
  };
}

// The library writes both results through one vector pointer; first is compared with Out1 and
// second with Out2.
template <typename T, typename V, typename Table>
ReferenceFactory sine_cosine(void (*function)(T, V*, const Table*), const Table* table) {
  return [function, table](const Values&) -> Reference {
    return [function, table](const StepInputs& in, StepOutputs& out) {
      V result;
      function(in.get<T>(1), &result, table);
      out.set(1, result.first);
      out.set(2, result.second);
    };
  };
}

// The four-quadrant arc tangent takes no coefficient table, so the function pointer is all there
// is to capture. In1 is its first argument and In2 its second; both have the same type, so an
// exchange here would compile.
template <typename T>
ReferenceFactory two_inputs(T (*function)(T, T)) {
  return [function](const Values&) -> Reference {
    return [function](const StepInputs& in, StepOutputs& out) {
      out.set(1, function(in.get<T>(1), in.get<T>(2)));
    };
  };
}

// The parameter structure from the dialog values in their order: the gains,
// the shifts (fixed point only) and the phase offset.
template <typename P, typename T, typename Shift>
Reference shifted(T (*function)(T, T, const P*), const Values& p) {
  // Value initialisation zeroes the record, so no field is left indeterminate before the
  // assignments.
  P s{};
  s.kSum = static_cast<T>(p[0]);
  s.kDiff = static_cast<T>(p[1]);
  // The position of the phase offset depends on the format: p[2] in float, p[4] in fixed point,
  // where the two shifts come before it. The list must hold three or five values accordingly,
  // since operator[] does not check. The branch not taken is discarded at compile time, so the
  // float record needs no shift fields.
  if constexpr (kFloat<T>) {
    s.phaseOffset = static_cast<T>(p[2]);
  } else {
    s.sumShift = static_cast<Shift>(p[2]);
    s.diffShift = static_cast<Shift>(p[3]);
    s.phaseOffset = static_cast<T>(p[4]);
  }
  // The record is copied into the lambda, and &s is the address of that copy, valid as long as the
  // Reference lives.
  return [function, s](const StepInputs& in, StepOutputs& out) {
    out.set(1, function(in.get<T>(1), in.get<T>(2), &s));
  };
}

// Built once on first use and returned by reference. The values for the shifted arc tangent are
// not listed here; its lambdas receive them as p.
const std::vector<FeedbackCase>& trig_cases() {
  static const std::vector<FeedbackCase> kCases = {
      {"TELVO_Sin_SF_F16", {}, one_input(TELVO_Sin_F16, &f16telvoSinCoef)},
      {"TELVO_Sin_SF_F32", {}, one_input(TELVO_Sin_F32, &f32telvoSinCoef)},
      {"TELVO_Sin_SF_FLT", {}, one_input(TELVO_Sin_FLT, &flttelvoSinCoef)},
      {"TELVO_Cos_SF_F16", {}, one_input(TELVO_Cos_F16, &f16telvoCosCoef)},
      {"TELVO_Cos_SF_F32", {}, one_input(TELVO_Cos_F32, &f32telvoCosCoef)},
      {"TELVO_Cos_SF_FLT", {}, one_input(TELVO_Cos_FLT, &flttelvoCosCoef)},
      {"TELVO_Tan_SF_F16", {}, one_input(TELVO_Tan_F16, &f16telvoTanCoef)},
      {"TELVO_Tan_SF_F32", {}, one_input(TELVO_Tan_F32, &f32telvoTanCoef)},
      {"TELVO_Tan_SF_FLT", {}, one_input(TELVO_Tan_FLT, &flttelvoTanCoef)},
      {"TELVO_Asin_SF_F16", {}, one_input(TELVO_Asin_F16, &f16telvoAsinCoef)},
      {"TELVO_Asin_SF_F32", {}, one_input(TELVO_Asin_F32, &f32telvoAsinCoef)},
      {"TELVO_Asin_SF_FLT", {}, one_input(TELVO_Asin_FLT, &flttelvoAsinCoef)},
      {"TELVO_Acos_SF_F16", {}, one_input(TELVO_Acos_F16, &f16telvoAcosCoef)},
      {"TELVO_Acos_SF_F32", {}, one_input(TELVO_Acos_F32, &f32telvoAcosCoef)},
      {"TELVO_Acos_SF_FLT", {}, one_input(TELVO_Acos_FLT, &flttelvoAcosCoef)},
      {"TELVO_Atan_SF_F16", {}, one_input(TELVO_Atan_F16, &f16telvoAtanCoef)},
      {"TELVO_Atan_SF_F32", {}, one_input(TELVO_Atan_F32, &f32telvoAtanCoef)},
      {"TELVO_Atan_SF_FLT", {}, one_input(TELVO_Atan_FLT, &flttelvoAtanCoef)},
      {"TELVO_SinCos_SF_F16", {}, sine_cosine(TELVO_SinCos_F16, &f16telvoSinCosCoef)},
      {"TELVO_SinCos_SF_F32", {}, sine_cosine(TELVO_SinCos_F32, &f32telvoSinCosCoef)},
      {"TELVO_SinCos_SF_FLT", {}, sine_cosine(TELVO_SinCos_FLT, &flttelvoSinCosCoef)},
      {"TELVO_AtanYX_SF_F16", {}, two_inputs(TELVO_AtanYX_F16)},
      {"TELVO_AtanYX_SF_F32", {}, two_inputs(TELVO_AtanYX_F32)},
      {"TELVO_AtanYX_SF_FLT", {}, two_inputs(TELVO_AtanYX_FLT)},
      {"TELVO_AtanYXShifted_SF_F16",
       {},
       [](const Values& p) {
         // Shift appears in no function argument and so cannot be deduced; as the last template
         // parameter it forces the two before it to be spelled out as well.
         return shifted<TELVO_AtanYXShiftedParams_F16, F16, uint16_t>(TELVO_AtanYXShifted_F16, p);
       }},
      {"TELVO_AtanYXShifted_SF_F32",
       {},
       [](const Values& p) {
         return shifted<TELVO_AtanYXShiftedParams_F32, F32, uint32_t>(TELVO_AtanYXShifted_F32, p);
       }},
      {"TELVO_AtanYXShifted_SF_FLT",
       {},
       [](const Values& p) {
         // The shift type merely fills the template parameter here, as the float branch never uses
         // it.
         return shifted<TELVO_AtanYXShiftedParams_FLT, FLT, uint32_t>(TELVO_AtanYXShifted_FLT, p);
       }},
  };
  return kCases;
}

// The blocks add no scaling or rounding of their own: the library's bits,
// the float blocks' too (plug-in and test carry the same build).
TEST(TrigBlocks, EachBlockGivesItsLibraryFunctionsResultInEveryWidth) {
  // Nine families in three formats make 27. The count catches an entry dropped from the table,
  // which the loop below would not notice.
  EXPECT_EQ(trig_cases().size(), 27u);
  for (const FeedbackCase& c : trig_cases()) sftest::expect_feedback_equals_reference(c, 1500);
}

// The name is a std::string because some rows are built at run time from temporaries, where a
// plain pointer would dangle.
struct PortTypes {
  std::string block;
  std::vector<int> params, inputs, outputs;
};

TEST(TrigBlocks, PortAndParameterTypesFollowTheBlockTables) {
  // These three families have their own port shapes and are written out. In the F32 shifted block
  // the shifts are I32 like the gains, unlike the I16 shifts of the decoupling block.
  std::vector<PortTypes> cases = {
      {"TELVO_SinCos_SF_F16", {}, {I16}, {I16, I16}},
      {"TELVO_SinCos_SF_F32", {}, {I32}, {I32, I32}},
      {"TELVO_SinCos_SF_FLT", {}, {SGL}, {SGL, SGL}},
      {"TELVO_AtanYX_SF_F16", {}, {I16, I16}, {I16}},
      {"TELVO_AtanYX_SF_F32", {}, {I32, I32}, {I32}},
      {"TELVO_AtanYX_SF_FLT", {}, {SGL, SGL}, {SGL}},
      {"TELVO_AtanYXShifted_SF_F16", {I16, I16, I16, I16, I16}, {I16, I16}, {I16}},
      {"TELVO_AtanYXShifted_SF_F32", {I32, I32, I32, I32, I32}, {I32, I32}, {I32}},
      {"TELVO_AtanYXShifted_SF_FLT", {SGL, SGL, SGL}, {SGL, SGL}, {SGL}},
  };
  // The six families with one input and one output share a shape, so the loop adds 6 * 3 = 18 rows
  // to the nine above, 27 in all, as many as trig_cases() has.
  for (const char* family : {"Sin", "Cos", "Tan", "Asin", "Acos", "Atan"}) {
    std::string name = std::string("TELVO_") + family + "_SF_";
    cases.push_back({name + "F16", {}, {I16}, {I16}});
    cases.push_back({name + "F32", {}, {I32}, {I32}});
    cases.push_back({name + "FLT", {}, {SGL}, {SGL}});
  }
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

// The angle of the point (0, 0) is mathematically undefined, so zero is a convention, checked here
// on its own because random inputs would hardly ever hit it.
TEST(TrigBlocks, TheFourQuadrantArcTangentOfTheOriginIsZero) {
  for (const char* name : {"TELVO_AtanYX_SF_F16", "TELVO_AtanYX_SF_F32", "TELVO_AtanYX_SF_FLT"}) {
    for (int width : sftest::block_widths(name)) {
      auto block = sftest::compiled_block(name, width);
      ASSERT_TRUE(block);
      // All bytes zero means 0 in the integer formats and +0.0 in float, so one fill serves the
      // three blocks.
      for (int port : {0, 1}) std::fill(block->host.input(port).begin(), block->host.input(port).end(), 0);
      ASSERT_TRUE(block->host.step().ok);
      const auto& out = block->host.output(0);
      // Looking at bytes is stricter than comparing with 0.0f: a result of -0.0 has its sign bit
      // set and would fail.
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](unsigned char b) { return b == 0; }))
          << name << " w" << width;
    }
  }
}

}  // namespace
