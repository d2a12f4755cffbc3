// The limit, hysteresis, sign, ramp and integrator blocks: each against its
// library function, the state fed back through the ports as a model does
// and compared with the library on one structure; the port tables; the
// limits' cases in raw values of each format; what the state outputs carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "block_test_support.h"
#include "feedback_harness.h"
#include "reference_helpers.h"
#include "telvo_hyst.h"
#include "telvo_integratortr.h"
#include "telvo_limit.h"
#include "telvo_ramp.h"
#include "telvo_sign.h"

namespace {

using sftest::FeedbackCase;
using sftest::Reference;
using sftest::StepInputs;
using sftest::StepOutputs;
using Values = std::vector<double>;

using sftest::I16;
using sftest::I32;
using sftest::kFloat;
using sftest::SGL;
using sftest::U16;

// P1 is the upper limit, P2 the lower: the reverse of the structure's order.
template <typename P, typename T, T (*F)(T, const P*)>
Reference limit(const Values& p) {
  // The limit functions take a const structure and keep no state, so the lambda can hold its own
  // copy. P1 = 1000 and P2 = -1000 give upperLimit 1000 and lowerLimit -1000.
  P s{};
  s.upperLimit = static_cast<T>(p[0]);
  s.lowerLimit = static_cast<T>(p[1]);
  return [s](const StepInputs& in, StepOutputs& out) { out.set(1, F(in.get<T>(1), &s)); };
}

// This structure has one limit only, so P1 is the lower limit here, where the two-sided block has
// the upper one.
template <typename P, typename T, T (*F)(T, const P*)>
Reference lower_limit(const Values& p) {
  P s{};
  s.lowerLimit = static_cast<T>(p[0]);
  return [s](const StepInputs& in, StepOutputs& out) { out.set(1, F(in.get<T>(1), &s)); };
}

template <typename P, typename T, T (*F)(T, const P*)>
Reference upper_limit(const Values& p) {
  P s{};
  s.upperLimit = static_cast<T>(p[0]);
  return [s](const StepInputs& in, StepOutputs& out) { out.set(1, F(in.get<T>(1), &s)); };
}

template <typename P, typename T, T (*F)(T, P*)>
Reference hysteresis(const Values& p) {
  // The function changes the structure, and its state has to last from step to step. The shared
  // pointer lets the const lambda pass it on as writable and makes copies of the lambda share one
  // state; each new reference starts from a zeroed structure.
  auto s = std::make_shared<P>();
  s->upperThreshold = static_cast<T>(p[0]);
  s->lowerThreshold = static_cast<T>(p[1]);
  s->highValue = static_cast<T>(p[2]);
  s->lowValue = static_cast<T>(p[3]);
  return [s](const StepInputs& in, StepOutputs& out) {
    // The call must come before the state is read, since output 2 carries the state after this
    // step.
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->state);
  };
}

// Takes the dialog values only to have the signature of the other factories; the block has no
// parameters.
template <typename T, T (*F)(T)>
Reference sign(const Values&) {
  return [](const StepInputs& in, StepOutputs& out) { out.set(1, F(in.get<T>(1))); };
}

template <typename P, typename T, T (*F)(T, P*)>
Reference ramp(const Values& p) {
  auto s = std::make_shared<P>();
  s->rampUp = static_cast<T>(p[0]);
  s->rampDown = static_cast<T>(p[1]);
  return [s](const StepInputs& in, StepOutputs& out) {
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->state);
  };
}

template <typename P, typename T, T (*F)(T, P*)>
Reference integrator(const Values& p) {
  auto s = std::make_shared<P>();
  s->gain = static_cast<T>(p[0]);
  // The float structure is driven by its gain alone, and p then has just one element, so p[1] may
  // be read only in the fixed-point formats.
  if constexpr (!kFloat<T>) s->shift = static_cast<uint16_t>(p[1]);
  // The input state inputs are ignored: the reference keeps accumulator and previous input in its
  // own structure, which is what the fed-back block is measured against.
  return [s](const StepInputs& in, StepOutputs& out) {
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->acc);
    out.set(3, s->prevInput);
  };
}

const std::vector<FeedbackCase>& shaping_cases() {
  // Each row names the block, its state pairs and its reference. An integrator feeds two states
  // back, {2, 2} and {3, 3}, the limits and signs none. The function name is a template argument,
  // so a row whose types do not fit its library function does not compile.
  static const std::vector<FeedbackCase> kCases = {
      {"TELVO_Limit_SF_F16", {}, limit<TELVO_LimitParams_F16, F16, TELVO_Limit_F16>},
      {"TELVO_Limit_SF_F32", {}, limit<TELVO_LimitParams_F32, F32, TELVO_Limit_F32>},
      {"TELVO_Limit_SF_FLT", {}, limit<TELVO_LimitParams_FLT, FLT, TELVO_Limit_FLT>},
      {"TELVO_LowerLimit_SF_F16", {}, lower_limit<TELVO_LowerLimitParams_F16, F16, TELVO_LowerLimit_F16>},
      {"TELVO_LowerLimit_SF_F32", {}, lower_limit<TELVO_LowerLimitParams_F32, F32, TELVO_LowerLimit_F32>},
      {"TELVO_LowerLimit_SF_FLT", {}, lower_limit<TELVO_LowerLimitParams_FLT, FLT, TELVO_LowerLimit_FLT>},
      {"TELVO_UpperLimit_SF_F16", {}, upper_limit<TELVO_UpperLimitParams_F16, F16, TELVO_UpperLimit_F16>},
      {"TELVO_UpperLimit_SF_F32", {}, upper_limit<TELVO_UpperLimitParams_F32, F32, TELVO_UpperLimit_F32>},
      {"TELVO_UpperLimit_SF_FLT", {}, upper_limit<TELVO_UpperLimitParams_FLT, FLT, TELVO_UpperLimit_FLT>},
      {"TELVO_Hyst_SF_F16", {{2, 2}}, hysteresis<TELVO_HystParams_F16, F16, TELVO_Hyst_F16>},
      {"TELVO_Hyst_SF_F32", {{2, 2}}, hysteresis<TELVO_HystParams_F32, F32, TELVO_Hyst_F32>},
      {"TELVO_Hyst_SF_FLT", {{2, 2}}, hysteresis<TELVO_HystParams_FLT, FLT, TELVO_Hyst_FLT>},
      {"TELVO_Sign_SF_F16", {}, sign<F16, TELVO_Sign_F16>},
      {"TELVO_Sign_SF_F32", {}, sign<F32, TELVO_Sign_F32>},
      {"TELVO_Ramp_SF_F16", {{2, 2}}, ramp<TELVO_RampParams_F16, F16, TELVO_Ramp_F16>},
      {"TELVO_Ramp_SF_F32", {{2, 2}}, ramp<TELVO_RampParams_F32, F32, TELVO_Ramp_F32>},
      {"TELVO_Ramp_SF_FLT", {{2, 2}}, ramp<TELVO_RampParams_FLT, FLT, TELVO_Ramp_FLT>},
      {"TELVO_IntegratorTR_SF_F16",
       {{2, 2}, {3, 3}},
       integrator<TELVO_IntegratorTRParams_F16, F16, TELVO_IntegratorTR_F16>},
      {"TELVO_IntegratorTR_SF_F32",
       {{2, 2}, {3, 3}},
       integrator<TELVO_IntegratorTRParams_F32, F32, TELVO_IntegratorTR_F32>},
      {"TELVO_IntegratorTR_SF_FLT",
       {{2, 2}, {3, 3}},
       integrator<TELVO_IntegratorTRParams_FLT, FLT, TELVO_IntegratorTR_FLT>},
  };
  return kCases;
}

TEST(ShapingBlocks, EachBlockWithItsStateFedBackEqualsTheLibraryOnOneStructure) {
  // Nine limits, three hystereses, two signs, three ramps and three integrators make 20. The count
  // catches a row that is dropped by accident and must be raised with each new one.
  EXPECT_EQ(shaping_cases().size(), 20u);
  for (const FeedbackCase& c : shaping_cases()) sftest::expect_feedback_equals_reference(c, 600);
}

// A target that moves slowly, so that the ramp follows it and the
// hysteresis switches both ways; the state inputs come from the harness.
void slow_target(int step, std::mt19937& rng, sfhost::BlockHost& host) {
  // Fills all inputs first; input 1 is then overwritten below. In the reverse order the random
  // value would replace the slow target.
  sftest::random_inputs(step, rng, host);
  const sfhost::PortDecl& in1 = host.declarations().inputs[0];
  double phase = (step % 200) / 100.0 - 1.0;  // -1 .. 1, then again
  // A triangle with a period of 200 steps: step 0 gives 1, step 50 gives 0, step 100 gives -1 and
  // step 150 gives 0 again. The 400 steps of the test cover it twice.
  double level = phase < 0 ? -phase * 2 - 1 : phase * 2 - 1;
  // The scale keeps the peaks inside each type: 30000 is below 32767 and 2.0e9 below 2147483647,
  // so the casts cannot overflow.
  if (in1.type_id == SF_TYPE_SINGLE)
    host.set_input<float>(0, static_cast<float>(level * 0.9));
  else if (in1.type_id == SF_TYPE_INT16)
    host.set_input<int16_t>(0, static_cast<int16_t>(level * 30000));
  else
    host.set_input<int32_t>(0, static_cast<int32_t>(level * 2.0e9));
}

// The state outputs repeat the result: the library returns the state it
// has just stored. The hysteresis takes both outputs on the way.
TEST(ShapingBlocks, TheRampsAndHysteresesStateOutputIsTheirOutput) {
  for (const FeedbackCase& c : shaping_cases()) {
    if (c.block.find("_Ramp_") == std::string::npos && c.block.find("_Hyst_") == std::string::npos) continue;
    std::set<std::vector<unsigned char>> seen;
    sftest::expect_feedback_equals_reference(c, 400, slow_target, [&](const sfhost::BlockHost& host) {
      // Compares the raw bytes of Out2 and Out1, so the check is the same for all three types and
      // exact for float too.
      ASSERT_EQ(host.output(1), host.output(0)) << c.block;
      seen.insert(host.output(0));
    });
    // On an output that never changes the comparison would show little, so at least two different
    // values must have occurred.
    EXPECT_GE(seen.size(), 2u) << c.block << " did not move";
  }
}

TEST(ShapingBlocks, TheIntegratorPassesItsInputOnAndTheF16AccumulatorKeepsAll32Bits) {
  for (const FeedbackCase& c : shaping_cases()) {
    if (c.block.find("_IntegratorTR_") == std::string::npos) continue;
    bool beyond_int16 = false;
    sftest::expect_feedback_equals_reference(
        c, 400, sftest::random_inputs, [&](const sfhost::BlockHost& host) {
          // In1 and Out3 are four bytes wide in F32 and FLT, so one comparison as raw uint32_t
          // serves both and is bitwise for float. F16 has two-byte ports and is handled below.
          if (c.block != "TELVO_IntegratorTR_SF_F16") {
            ASSERT_EQ(host.output_value<uint32_t>(2), host.input_value<uint32_t>(0))
                << c.block << ": Out3 is In1";
            return;
          }
          ASSERT_EQ(host.output_value<int16_t>(2), host.input_value<int16_t>(0)) << "Out3 is In1 of the step";
          int32_t acc = host.output_value<int32_t>(1);
          // Stays true once a single step has left the int16 range. Without such a step, a state
          // port that carried only 16 bits would go unnoticed.
          beyond_int16 = beyond_int16 || acc > INT16_MAX || acc < INT16_MIN;
        });
    if (c.block == "TELVO_IntegratorTR_SF_F16") {
      EXPECT_TRUE(beyond_int16) << "the accumulator never left int16";
    }
  }
}

// Raw values of each format: the limit block with P1 = 1000 and P2 = -1000
// clamps to [-1000, 1000]; with the limits swapped it gives what the
// library gives (the upper test comes first).
template <typename T>
void expect_limit_cases(const std::string& name, int width) {
  struct Case {
    double p1, p2, in, out;
  };
  // The first seven rows step over both edges: -1000 and 1000 pass unchanged, 1001 is cut to 1000.
  // In the last two the limits are swapped: 0 lies above P1 = -1000 and gives -1000, while -5000
  // passes that test, lies below P2 = 1000 and gives 1000. All values fit int16.
  const Case cases[] = {
      {1000, -1000, -5000, -1000}, {1000, -1000, -1000, -1000}, {1000, -1000, -999, -999},
      {1000, -1000, 0, 0},         {1000, -1000, 1000, 1000},   {1000, -1000, 1001, 1000},
      {1000, -1000, 30000, 1000},  {-1000, 1000, 0, -1000},     {-1000, 1000, -5000, 1000},
  };
  for (const Case& c : cases) {
    // The limits are dialog values, so each case gets a freshly loaded block.
    auto block = sftest::compiled_block(name, width, {sfhost::scalar(c.p1), sfhost::scalar(c.p2)});
    ASSERT_TRUE(block);
    sfhost::BlockHost& host = block->host;
    host.set_input<T>(0, static_cast<T>(c.in));
    ASSERT_TRUE(host.step().ok);
    EXPECT_EQ(host.output_value<T>(0), static_cast<T>(c.out))
        << name << " w" << width << " P1 " << c.p1 << " P2 " << c.p2 << " In1 " << c.in;
  }
}

TEST(ShapingBlocks, TheLimitClampsToItsRawLimitsInEveryFormat) {
  for (int width : sftest::block_widths("TELVO_Limit_SF_F16"))
    expect_limit_cases<int16_t>("TELVO_Limit_SF_F16", width);
  for (int width : sftest::block_widths("TELVO_Limit_SF_F32"))
    expect_limit_cases<int32_t>("TELVO_Limit_SF_F32", width);
  for (int width : sftest::block_widths("TELVO_Limit_SF_FLT"))
    expect_limit_cases<float>("TELVO_Limit_SF_FLT", width);
}

struct PortTypes {
  std::string block;
  std::vector<int> params, inputs, outputs;
};

TEST(ShapingBlocks, PortAndParameterTypesFollowTheBlockTables) {
  // These rows are written out because they do not follow one pattern: the sign blocks have no
  // float variant, the shift is unsigned 16-bit in both fixed-point formats, and the F16
  // integrator keeps a 32-bit accumulator between 16-bit ports.
  std::vector<PortTypes> cases = {
      {"TELVO_Sign_SF_F16", {}, {I16}, {I16}},
      {"TELVO_Sign_SF_F32", {}, {I32}, {I32}},
      {"TELVO_IntegratorTR_SF_F16", {I16, U16}, {I16, I32, I16}, {I16, I32, I16}},
      {"TELVO_IntegratorTR_SF_F32", {I32, U16}, {I32, I32, I32}, {I32, I32, I32}},
      {"TELVO_IntegratorTR_SF_FLT", {SGL}, {SGL, SGL, SGL}, {SGL, SGL, SGL}},
  };
  const std::pair<const char*, int> formats[] = {{"F16", I16}, {"F32", I32}, {"FLT", SGL}};
  // The other blocks use the format's own type throughout, so five rows per format are generated.
  // With the five above that makes 20, one for each block in shaping_cases().
  for (auto [format, t] : formats) {
    cases.push_back({std::string("TELVO_Limit_SF_") + format, {t, t}, {t}, {t}});
    cases.push_back({std::string("TELVO_LowerLimit_SF_") + format, {t}, {t}, {t}});
    cases.push_back({std::string("TELVO_UpperLimit_SF_") + format, {t}, {t}, {t}});
    cases.push_back({std::string("TELVO_Hyst_SF_") + format, {t, t, t, t}, {t, t}, {t, t}});
    cases.push_back({std::string("TELVO_Ramp_SF_") + format, {t, t}, {t, t}, {t, t}});
  }
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

}  // namespace
