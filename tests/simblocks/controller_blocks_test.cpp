// The PI and PID controller blocks: port types, the state fed back through
// the ports against the library's controller on one structure, the cases
// the block set calls out, and each controller closing a loop round a
// first-order plant.
#include <gtest/gtest.h>

#include <cmath>

#include "block_test_support.h"
#include "feedback_harness.h"
#include "plan_params.h"
#include "reference_helpers.h"
#include "telvo_controllerpidpaw.h"
#include "telvo_controllerpip.h"
#include "telvo_controllerpipaw.h"
#include "telvo_controllerpir.h"
#include "telvo_controllerpiraw.h"

namespace {

using sftest::FeedbackCase;
using sftest::Reference;
using sftest::StepInputs;
using sftest::StepOutputs;
using Values = std::vector<double>;

using sftest::I16;
using sftest::I32;
using sftest::kFloat;
using sftest::put;
using sftest::put_parallel_gains;
using sftest::SGL;
using sftest::U16;

// The library's structures, filled from the dialog values by meaning.
template <typename P, typename T, T (*F)(T, P*)>
Reference parallel_pi(const Values& p) {
  // The lambda shares ownership of the structure, so the controller state survives from step to
  // step after this function returns. make_shared value-initialises it, which gives the zero state
  // the first step needs.
  auto s = std::make_shared<P>();
  put_parallel_gains<T>(*s, p, 0);
  return [s](const StepInputs& in, StepOutputs& out) {
    // The call has to come first: it updates the structure, and the two state outputs must show
    // the values after the step, which the next step gets back as inputs.
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->prevError);
    out.set(3, s->integral);
  };
}

// The limits are input ports here, not dialog values, so they are written into the structure on
// each step before the call. The limit flag takes output 2 and moves the previous error and the
// integral to outputs 3 and 4.
template <typename P, typename T, T (*F)(T, P*)>
Reference parallel_pi_aw(const Values& p) {
  auto s = std::make_shared<P>();
  put_parallel_gains<T>(*s, p, 0);
  return [s](const StepInputs& in, StepOutputs& out) {
    s->upperLimit = in.get<T>(2);
    s->lowerLimit = in.get<T>(3);
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, static_cast<uint16_t>(s->limitFlag));
    out.set(3, s->prevError);
    out.set(4, s->integral);
  };
}

template <typename P, typename T, T (*F)(T, P*)>
Reference parallel_pid_aw(const Values& p) {
  auto s = std::make_shared<P>();
  // The returned index is that of the first value after the parallel gains: 2 for FLT, which has
  // no shifts, and 4 for the fixed-point formats. With kd and the filter this makes 4 FLT
  // parameters, and with kdShift as well 7 fixed-point ones.
  std::size_t at = put_parallel_gains<T>(*s, p, 0);
  put(s->kd, p[at]);
  // The branch not taken is never instantiated, so a structure needs only the fields of its own
  // format.
  if constexpr (kFloat<T>) {
    put(s->derivFilter, p[at + 1]);
  } else {
    put(s->kdShift, p[at + 1]);
    put(s->derivFilter, p[at + 2]);
  }
  return [s](const StepInputs& in, StepOutputs& out) {
    s->upperLimit = in.get<T>(2);
    s->lowerLimit = in.get<T>(3);
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, static_cast<uint16_t>(s->limitFlag));
    out.set(3, s->prevError);
    out.set(4, s->integral);
    out.set(5, s->derivative);
  };
}

// The FLT form has only two dialog values, so p[2] may be read for the fixed-point formats alone.
template <typename P, typename T>
void fill_recurrent(P& s, const Values& p) {
  put(s.cc1, p[0]);
  put(s.cc2, p[1]);
  if constexpr (!kFloat<T>) put(s.shift, p[2]);
}

// The state ports come in the reverse order of the parallel form: the accumulator is output 2 and
// the previous error output 3.
template <typename P, typename T, T (*F)(T, P*)>
Reference recurrent_pi(const Values& p) {
  auto s = std::make_shared<P>();
  fill_recurrent<P, T>(*s, p);
  return [s](const StepInputs& in, StepOutputs& out) {
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->acc);
    out.set(3, s->prevError);
  };
}

// There is no limit flag output, so the state stays on outputs 2 and 3, while the two limits push
// the state inputs to 4 and 5. Hence the pairs {2, 4} and {3, 5} in the table below.
template <typename P, typename T, T (*F)(T, P*)>
Reference recurrent_pi_aw(const Values& p) {
  auto s = std::make_shared<P>();
  fill_recurrent<P, T>(*s, p);
  return [s](const StepInputs& in, StepOutputs& out) {
    s->upperLimit = in.get<T>(2);
    s->lowerLimit = in.get<T>(3);
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->acc);
    out.set(3, s->prevError);
  };
}

// Each pair is an output and the input it feeds on the next step, both counted from 1: {3, 4}
// returns output 3 through input 4. The last member is a function that builds a reference from
// dialog values, so this shared table holds no controller state itself.
const std::vector<FeedbackCase>& controller_cases() {
  static const std::vector<FeedbackCase> kCases = {
      {"TELVO_ControllerPIp_SF_F16",
       {{2, 2}, {3, 3}},
       parallel_pi<TELVO_ControllerPIpParams_F16, F16, TELVO_ControllerPIp_F16>},
      {"TELVO_ControllerPIp_SF_F32",
       {{2, 2}, {3, 3}},
       parallel_pi<TELVO_ControllerPIpParams_F32, F32, TELVO_ControllerPIp_F32>},
      {"TELVO_ControllerPIp_SF_FLT",
       {{2, 2}, {3, 3}},
       parallel_pi<TELVO_ControllerPIpParams_FLT, FLT, TELVO_ControllerPIp_FLT>},
      {"TELVO_ControllerPIpAW_SF_F16",
       {{3, 4}, {4, 5}},
       parallel_pi_aw<TELVO_ControllerPIpAWParams_F16, F16, TELVO_ControllerPIpAW_F16>},
      {"TELVO_ControllerPIpAW_SF_F32",
       {{3, 4}, {4, 5}},
       parallel_pi_aw<TELVO_ControllerPIpAWParams_F32, F32, TELVO_ControllerPIpAW_F32>},
      {"TELVO_ControllerPIpAW_SF_FLT",
       {{3, 4}, {4, 5}},
       parallel_pi_aw<TELVO_ControllerPIpAWParams_FLT, FLT, TELVO_ControllerPIpAW_FLT>},
      {"TELVO_ControllerPIDpAW_SF_F16",
       {{3, 4}, {4, 5}, {5, 6}},
       parallel_pid_aw<TELVO_ControllerPIDpAWParams_F16, F16, TELVO_ControllerPIDpAW_F16>},
      {"TELVO_ControllerPIDpAW_SF_F32",
       {{3, 4}, {4, 5}, {5, 6}},
       parallel_pid_aw<TELVO_ControllerPIDpAWParams_F32, F32, TELVO_ControllerPIDpAW_F32>},
      {"TELVO_ControllerPIDpAW_SF_FLT",
       {{3, 4}, {4, 5}, {5, 6}},
       parallel_pid_aw<TELVO_ControllerPIDpAWParams_FLT, FLT, TELVO_ControllerPIDpAW_FLT>},
      {"TELVO_ControllerPIr_SF_F16",
       {{2, 2}, {3, 3}},
       recurrent_pi<TELVO_ControllerPIrParams_F16, F16, TELVO_ControllerPIr_F16>},
      {"TELVO_ControllerPIr_SF_F32",
       {{2, 2}, {3, 3}},
       recurrent_pi<TELVO_ControllerPIrParams_F32, F32, TELVO_ControllerPIr_F32>},
      {"TELVO_ControllerPIr_SF_FLT",
       {{2, 2}, {3, 3}},
       recurrent_pi<TELVO_ControllerPIrParams_FLT, FLT, TELVO_ControllerPIr_FLT>},
      {"TELVO_ControllerPIrAW_SF_F16",
       {{2, 4}, {3, 5}},
       recurrent_pi_aw<TELVO_ControllerPIrAWParams_F16, F16, TELVO_ControllerPIrAW_F16>},
      {"TELVO_ControllerPIrAW_SF_F32",
       {{2, 4}, {3, 5}},
       recurrent_pi_aw<TELVO_ControllerPIrAWParams_F32, F32, TELVO_ControllerPIrAW_F32>},
      {"TELVO_ControllerPIrAW_SF_FLT",
       {{2, 4}, {3, 5}},
       recurrent_pi_aw<TELVO_ControllerPIrAWParams_FLT, FLT, TELVO_ControllerPIrAW_FLT>},
  };
  return kCases;
}

TEST(ControllerBlocks, StateFedBackThroughThePortsEqualsTheLibraryOnOneStructure) {
  for (const FeedbackCase& c : controller_cases()) sftest::expect_feedback_equals_reference(c, 400);
}

// The expected type ids of one block, in port order. In the F16 row of PIpAW the inputs are the
// error, the two limits and the previous error as I16, then the integral as I32; the U16 among its
// outputs is the limit flag.
struct PortTypes {
  const char* block;
  std::vector<int> params, inputs, outputs;
};

TEST(ControllerBlocks, PortAndParameterTypesFollowTheBlockTables) {
  const PortTypes cases[] = {
      {"TELVO_ControllerPIp_SF_F16", {I16, I16, I16, I16}, {I16, I16, I32}, {I16, I16, I32}},
      {"TELVO_ControllerPIp_SF_F32", {I32, I16, I32, I16}, {I32, I32, I32}, {I32, I32, I32}},
      {"TELVO_ControllerPIp_SF_FLT", {SGL, SGL}, {SGL, SGL, SGL}, {SGL, SGL, SGL}},
      {"TELVO_ControllerPIpAW_SF_F16", {I16, I16, I16, I16}, {I16, I16, I16, I16, I32}, {I16, U16, I16, I32}},
      {"TELVO_ControllerPIpAW_SF_F32", {I32, I16, I32, I16}, {I32, I32, I32, I32, I32}, {I32, U16, I32, I32}},
      {"TELVO_ControllerPIpAW_SF_FLT", {SGL, SGL}, {SGL, SGL, SGL, SGL, SGL}, {SGL, U16, SGL, SGL}},
      {"TELVO_ControllerPIDpAW_SF_F16",
       {I16, I16, I16, I16, I16, I16, I16},
       {I16, I16, I16, I16, I32, I16},
       {I16, U16, I16, I32, I16}},
      {"TELVO_ControllerPIDpAW_SF_F32",
       {I32, I16, I32, I16, I32, I16, I32},
       {I32, I32, I32, I32, I32, I32},
       {I32, U16, I32, I32, I32}},
      {"TELVO_ControllerPIDpAW_SF_FLT",
       {SGL, SGL, SGL, SGL},
       std::vector<int>(6, SGL),
       {SGL, U16, SGL, SGL, SGL}},
      {"TELVO_ControllerPIr_SF_F16", {I16, I16, U16}, {I16, I32, I16}, {I16, I32, I16}},
      {"TELVO_ControllerPIr_SF_F32", {I32, I32, U16}, {I32, I32, I32}, {I32, I32, I32}},
      {"TELVO_ControllerPIr_SF_FLT", {SGL, SGL}, {SGL, SGL, SGL}, {SGL, SGL, SGL}},
      {"TELVO_ControllerPIrAW_SF_F16", {I16, I16, U16}, {I16, I16, I16, I32, I16}, {I16, I32, I16}},
      {"TELVO_ControllerPIrAW_SF_F32", {I32, I32, U16}, {I32, I32, I32, I32, I32}, {I32, I32, I32}},
      {"TELVO_ControllerPIrAW_SF_FLT", {SGL, SGL}, std::vector<int>(5, SGL), {SGL, SGL, SGL}},
  };
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

// The first step from zero state is the library's Init and one call; the
// previous-error output is the step's error; the limit flag tells a clamped
// output; the F16 integral travels whole through its int32 port.
TEST(ControllerBlocks, TheCasesOfTheBlockSet) {
  auto aw = sftest::compiled_block("TELVO_ControllerPIpAW_SF_F16", 64,
                                   sftest::model_param_values("TELVO_ControllerPIpAW_SF_F16"));
  ASSERT_TRUE(aw);
  TELVO_ControllerPIpAWParams_F16 lib{};
  // These gains must equal the model values the block was compiled with, because the outputs are
  // compared for exact equality.
  lib.kp = 16384;
  lib.kpShift = 1;
  lib.ki = 2048;
  lib.kiShift = 0;
  lib.upperLimit = 1000;
  lib.lowerLimit = -1000;
  TELVO_ControllerPIpAWInit_F16(&lib);
  struct Step {
    int16_t error;
    uint16_t flag;
  } steps[] = {{500, 0}, {900, 1}, {-30000, 1}, {20, 0}};
  int32_t integral = 0;
  int16_t previous = 0;
  for (const Step& s : steps) {
    // The host counts ports from 0, unlike the feedback pairs: index 3 here is input 4 of the
    // table.
    aw->host.set_input<int16_t>(0, s.error);
    aw->host.set_input<int16_t>(1, 1000);
    aw->host.set_input<int16_t>(2, -1000);
    aw->host.set_input<int16_t>(3, previous);
    aw->host.set_input<int32_t>(4, integral);
    ASSERT_TRUE(aw->host.step().ok);
    int16_t out = aw->host.output_value<int16_t>(0);
    // This call also advances the state inside lib, so it must run exactly once per step, with the
    // same errors in the same order as the block.
    EXPECT_EQ(out, TELVO_ControllerPIpAW_F16(s.error, &lib));
    EXPECT_EQ(aw->host.output_value<uint16_t>(1), s.flag) << s.error;
    if (s.flag) {
      EXPECT_TRUE(out == 1000 || out == -1000) << out;
    }
    EXPECT_EQ(aw->host.output_value<int16_t>(2), s.error);
    // The block gets its state back only through these two variables, while the library keeps its
    // own in lib; equal outputs on later steps show that the ports carry all of it.
    previous = aw->host.output_value<int16_t>(2);
    integral = aw->host.output_value<int32_t>(3);
  }
  // An accumulator beyond the int16 range stays whole on its int32 port.
  auto pir = sftest::compiled_block("TELVO_ControllerPIr_SF_F16", 64,
                                    sftest::model_param_values("TELVO_ControllerPIr_SF_F16"));
  ASSERT_TRUE(pir);
  // With a zero error and a zero previous error the accumulator gets nothing added and must come
  // back unchanged. Cut to 16 bits, 0x12345678 would return as 0x5678.
  pir->host.set_input<int16_t>(0, 0);
  pir->host.set_input<int32_t>(1, 0x12345678);
  pir->host.set_input<int16_t>(2, 0);
  ASSERT_TRUE(pir->host.step().ok);
  EXPECT_EQ(pir->host.output_value<int32_t>(1), 0x12345678);
}

// A FLT parallel controller has no shifts: its P2 is the integral gain.
TEST(ControllerBlocks, TheSecondParameterOfAFloatParallelControllerIsTheIntegralGain) {
  // The proportional gain is 0, so only the second parameter can make the output differ from zero.
  auto block =
      sftest::compiled_block("TELVO_ControllerPIp_SF_FLT", 64, {sfhost::scalar(0.0), sfhost::scalar(0.5)});
  ASSERT_TRUE(block);
  block->host.set_input<float>(0, 0.25f);
  block->host.set_input<float>(1, 0.0f);
  block->host.set_input<float>(2, 0.0f);
  ASSERT_TRUE(block->host.step().ok);
  TELVO_ControllerPIpParams_FLT lib{0.0f, 0.5f, 0.0f, 0.0f};
  float want = TELVO_ControllerPIp_FLT(0.25f, &lib);
  // Keeps the comparison below from passing merely because both sides are zero.
  EXPECT_NE(want, 0.0f);
  EXPECT_EQ(block->host.output_value<float>(0), want);
}

// Each controller regulates y(k+1) = 0.9 y(k) + 0.1 u(k) to a set point
// through the block, with the state fed back; the harness checks every step
// against the library, and the loop must settle near the set point.
TEST(ControllerBlocks, EachControllerClosesALoopRoundAFirstOrderPlant) {
  for (const FeedbackCase& c : controller_cases()) {
    bool floating = c.block.find("_FLT") != std::string::npos;
    // Full scale comes from the format in the block name: 1 for FLT, 2^15 for F16 and 2^31 for
    // F32. An error of 0.3 becomes 9830 in F16.
    double scale = floating ? 1.0 : c.block.find("_F16") != std::string::npos ? 32768.0 : 2147483648.0;
    // Only the AW blocks have limits on host inputs 1 and 2. In the others those indexes are the
    // fed-back state, which the drive must not overwrite.
    bool limits = c.block.find("AW") != std::string::npos;
    double y = 0, last_u = 0;
    const double setpoint = 0.3;
    auto drive = [&](int step, std::mt19937&, sfhost::BlockHost& host) {
      // The output read here belongs to the step before, so at step 0 there is none yet and last_u
      // stays 0.
      if (step > 0) {
        const auto& out = host.declarations().outputs[0];
        last_u = out.type_id == SGL   ? host.output_value<float>(0)
                 : out.type_id == I16 ? host.output_value<int16_t>(0) / scale
                                      : host.output_value<int32_t>(0) / scale;
      }
      // The plant has a steady gain of 1: with y and u both at 0.3 it gives 0.27 + 0.03 = 0.3. The
      // settled output thus equals the set point and lies well inside the limits of 0.9.
      y = 0.9 * y + 0.1 * last_u;
      double error = setpoint - y;
      if (floating) {
        host.set_input<float>(0, static_cast<float>(error));
        if (limits) {
          host.set_input<float>(1, 0.9f);
          host.set_input<float>(2, -0.9f);
        }
      } else if (scale == 32768.0) {
        // The error has to stay below 1 in size to fit the port: 1.0 would scale to 32768, one
        // more than an int16 holds.
        host.set_input<int16_t>(0, static_cast<int16_t>(std::lround(error * scale)));
        if (limits) {
          // 0.9 of full scale: 0.9 * 32768 = 29491.2, rounded down. The F32 limits below are the
          // same fraction of 2^31.
          host.set_input<int16_t>(1, 29491);
          host.set_input<int16_t>(2, -29491);
        }
      } else {
        host.set_input<int32_t>(0, static_cast<int32_t>(std::llround(error * scale)));
        if (limits) {
          host.set_input<int32_t>(1, 1932735283);
          host.set_input<int32_t>(2, -1932735283);
        }
      }
    };
    y = 0;
    last_u = 0;
    sftest::expect_feedback_equals_reference(c, 600,
                                             [&](int step, std::mt19937& rng, sfhost::BlockHost& host) {
                                               // y and last_u are captured by reference and outlive
                                               // a run, so step 0 puts the plant back at rest; a
                                               // further run of the same case would otherwise start
                                               // where the last one ended.
                                               if (step == 0) y = last_u = 0;
                                               drive(step, rng, host);
                                             });
    // y still holds the plant value of the last driven step and must lie between 0.28 and 0.32. A
    // loop that was never driven would leave it at 0 and fail here.
    EXPECT_NEAR(y, setpoint, 0.02) << c.block;
  }
}

}  // namespace
