// The current and speed loop, field-weakening and observer blocks: port
// types, the state fed back through the ports against the library on one
// structure, and the cases the block set calls out.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "block_test_support.h"
#include "feedback_harness.h"
#include "motor_control_state.h"
#include "peltra_bemfobsrvdq.h"
#include "peltra_currentloop.h"
#include "peltra_fw.h"
#include "peltra_fwspeedloop.h"
#include "peltra_speedloop.h"
#include "peltra_trackobsrv.h"
#include "plan_params.h"
#include "reference_helpers.h"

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

// Sets a filter's window from one dialog value. The float filters hold it as a factor and the
// fixed-point ones as a shift, so a float row has 0.25 where an F16 row has 2 (2^-2 = 0.25).
template <typename T, typename F>
void put_window(F& filter, double value) {
  // This has to be if constexpr: the branch not taken is never instantiated, while a plain if
  // would ask every filter type for both members.
  if constexpr (kFloat<T>)
    put(filter.windowFactor, value);
  else
    put(filter.windowShift, value);
}

// Builds the library side of the current-loop comparison: loads the dialog values into one
// parameter structure and returns a callable that runs F on it once per step. The callable reads
// In1 to In5 only. The state that the block receives on In6 to In9 stays inside the structure
// here, so a state port wired wrongly in the block cannot affect this side too.
template <typename P, typename V, typename T, void (*F)(T, V*, P*)>
Reference current_loop(const Values& p) {
  // Held on the heap by a shared_ptr because the structure points at its two neighbours: their
  // addresses stay good however the returned callable is copied, and all copies share one state.
  struct State {
    P s{};
    V required{}, measured{};
  };
  auto r = std::make_shared<State>();
  put(r->s.controllerD.cc1, p[0]);
  put(r->s.controllerD.cc2, p[1]);
  // Index of the q controller's first value. Fixed-point rows hold cc1, cc2 and shift for each
  // controller, so q starts at p[3] and its shift is p[5]; float rows have no shifts, so q starts
  // at p[2]. In the tables, 24576 with shift 1 is 24576 / 32768 * 2 = 1.5, the cc1 of the float
  // row.
  std::size_t q = 2;
  if constexpr (!kFloat<T>) {
    put(r->s.controllerD.shift, p[2]);
    put(r->s.controllerQ.shift, p[5]);
    q = 3;
  }
  put(r->s.controllerQ.cc1, p[q]);
  put(r->s.controllerQ.cc2, p[q + 1]);
  // F receives the currents through these pointers and not as arguments, so each step only has to
  // overwrite the two vectors before the call.
  r->s.currentReq = &r->required;
  r->s.currentMeas = &r->measured;
  return [r](const StepInputs& in, StepOutputs& out) {
    r->required = {in.get<T>(2), in.get<T>(3)};
    r->measured = {in.get<T>(4), in.get<T>(5)};
    V voltage{};
    F(in.get<T>(1), &voltage, &r->s);
    // Out1 to Out4 are the state after the call, so they are read once F has run;
    // kCurrentLoopState sends the block's own copies to In6 to In9.
    out.set(1, r->s.controllerD.acc);
    out.set(2, r->s.controllerD.prevError);
    out.set(3, r->s.controllerQ.acc);
    out.set(4, r->s.controllerQ.prevError);
    out.set(5, voltage.first);
    out.set(6, voltage.second);
  };
}

// Same pattern for the speed loop, with the parameter structure alone as the state because no
// pointer has to be set. In3 and In6 to In8 are not read: they carry the block's fed-back state.
template <typename P, typename V, typename T, void (*F)(T, T, V*, P*)>
Reference speed_loop(const Values& p) {
  auto s = std::make_shared<P>();
  put_window<T>(s->speedFilter, p[0]);
  // The returned index is that of the first value after the gains. A fixed-point row stores a
  // shift after each gain, which puts the ramp steps at p[5] and p[6]; a float row has the two
  // gains alone, which puts them at p[3] and p[4].
  std::size_t at = put_parallel_gains<T>(s->speedController, p, 1);
  put(s->speedRamp.rampUp, p[at]);
  put(s->speedRamp.rampDown, p[at + 1]);
  return [s](const StepInputs& in, StepOutputs& out) {
    // The limits come from ports and not from the dialog, so they must be written on every step
    // ahead of F; written after it, they would take effect one step late.
    s->speedController.upperLimit = in.get<T>(4);
    s->speedController.lowerLimit = in.get<T>(5);
    V current{};
    F(in.get<T>(1), in.get<T>(2), &current, s.get());
    out.set(1, s->speedRamp.state);
    out.set(2, s->speedController.integral);
    out.set(3, s->speedController.prevError);
    // The flag port is uint16 in all three formats, the float one included, hence the cast.
    out.set(4, static_cast<uint16_t>(s->speedController.limitFlag));
    out.set(5, s->speedFilter.acc);
    // Only the second component has a port; current.first is dropped.
    out.set(6, current.second);
  };
}

// The d/q request persists in the reference, as one vector would.
template <typename P, typename V, typename T, void (*F)(T, T, V*, P*)>
Reference field_weakening(const Values& p) {
  // The vector belongs to the state because kFwState sends Out6 back to In3: the block is told the
  // previous q request through a port, while this side finds it in current.second. A fresh vector
  // on each step would make the two sides differ.
  struct State {
    P s{};
    V current{};
    T measured_q{}, voltage_q{}, voltage_limit{};
  };
  auto r = std::make_shared<State>();
  put_window<T>(r->s.fwFilter, p[0]);
  std::size_t at = put_parallel_gains<T>(r->s.fwController, p, 1);
  // Only the float structure takes a current gain, the fourth value of its row. The five values of
  // a fixed-point row are used up by the window and the gains.
  if constexpr (kFloat<T>) put(r->s.fwGain, p[at]);
  r->s.iqFbck = &r->measured_q;
  r->s.uqReq = &r->voltage_q;
  r->s.uqLim = &r->voltage_limit;
  return [r](const StepInputs& in, StepOutputs& out) {
    // These three reach the library through the pointers set above, so they must be in place
    // before F is called.
    r->measured_q = in.get<T>(4);
    r->voltage_q = in.get<T>(5);
    r->voltage_limit = in.get<T>(6);
    r->s.fwController.upperLimit = in.get<T>(8);
    r->s.fwController.lowerLimit = in.get<T>(9);
    F(in.get<T>(1), in.get<T>(2), &r->current, &r->s);
    out.set(1, r->s.fwController.integral);
    out.set(2, r->s.fwController.prevError);
    out.set(3, static_cast<uint16_t>(r->s.fwController.limitFlag));
    out.set(4, r->s.fwFilter.acc);
    out.set(5, r->current.first);
    out.set(6, r->current.second);
  };
}

// Runs speed loop and field weakening in one call on one structure. It reads nine of the 17
// inputs; the other eight are the ones that kFwSpeedLoopState feeds back, and their values live in
// State here.
template <typename P, typename V, typename T, void (*F)(T, T, V*, P*)>
Reference fw_speed_loop(const Values& p) {
  struct State {
    P s{};
    V current{};
    T measured_q{}, voltage_q{}, voltage_limit{};
  };
  auto r = std::make_shared<State>();
  put_window<T>(r->s.speedFilter, p[0]);
  put_window<T>(r->s.fwFilter, p[1]);
  // The index is handed on from one gain set to the next. In a fixed-point row the speed gains are
  // p[2] to p[5], the field-weakening gains p[6] to p[9] and the ramp steps p[10] and p[11]. In a
  // float row they are p[2] and p[3], p[4] and p[5], then p[6] and p[7], with the current gain
  // last at p[8].
  std::size_t at = put_parallel_gains<T>(r->s.speedController, p, 2);
  at = put_parallel_gains<T>(r->s.fwController, p, at);
  put(r->s.speedRamp.rampUp, p[at]);
  put(r->s.speedRamp.rampDown, p[at + 1]);
  if constexpr (kFloat<T>) put(r->s.fwGain, p[at + 2]);
  r->s.iqFbck = &r->measured_q;
  r->s.uqReq = &r->voltage_q;
  r->s.uqLim = &r->voltage_limit;
  return [r](const StepInputs& in, StepOutputs& out) {
    r->measured_q = in.get<T>(4);
    r->voltage_q = in.get<T>(5);
    r->voltage_limit = in.get<T>(6);
    // The two limit pairs are not adjacent: In11 and In12 between them are fed-back state of the
    // field-weakening and speed controllers.
    r->s.speedController.upperLimit = in.get<T>(9);
    r->s.speedController.lowerLimit = in.get<T>(10);
    r->s.fwController.upperLimit = in.get<T>(13);
    r->s.fwController.lowerLimit = in.get<T>(14);
    F(in.get<T>(1), in.get<T>(2), &r->current, &r->s);
    out.set(1, r->s.speedRamp.state);
    out.set(2, r->s.speedController.integral);
    out.set(3, r->s.speedController.prevError);
    out.set(4, static_cast<uint16_t>(r->s.speedController.limitFlag));
    out.set(5, r->s.fwController.integral);
    out.set(6, r->s.fwController.prevError);
    out.set(7, static_cast<uint16_t>(r->s.fwController.limitFlag));
    out.set(8, r->s.speedFilter.acc);
    out.set(9, r->s.fwFilter.acc);
    out.set(10, r->current.first);
    out.set(11, r->current.second);
  };
}

// Builds the library side for the observer. Here F returns a value, which becomes Out1, and takes
// the current and voltage vectors as arguments, so the parameter structure is all that persists
// between steps.
template <typename P, typename V, typename T, T (*F)(const V*, const V*, T, T, P*)>
Reference bemf_observer(const Values& p) {
  auto s = std::make_shared<P>();
  put(s->iGain, p[0]);
  put(s->uGain, p[1]);
  put(s->wiGain, p[2]);
  put(s->eGain, p[3]);
  // Index of the first controller value. A fixed-point row has the model shift at p[4], which
  // moves the rest up by one, and ends with a single shift at p[13] that both controllers share.
  std::size_t at = 4;
  if constexpr (!kFloat<T>) {
    put(s->modelShift, p[4]);
    put(s->controllerD.shift, p[13]);
    put(s->controllerQ.shift, p[13]);
    at = 5;
  }
  // The values alternate d, q, d, q, unlike the current loop, which lists one controller
  // completely before the other. The last one, p[at + 7], is p[12] in a fixed-point row and p[11]
  // in a float row.
  put(s->controllerD.cc1, p[at]);
  put(s->controllerQ.cc1, p[at + 1]);
  put(s->controllerD.cc2, p[at + 2]);
  put(s->controllerQ.cc2, p[at + 3]);
  put(s->controllerD.upperLimit, p[at + 4]);
  put(s->controllerQ.upperLimit, p[at + 5]);
  put(s->controllerD.lowerLimit, p[at + 6]);
  put(s->controllerQ.lowerLimit, p[at + 7]);
  return [s](const StepInputs& in, StepOutputs& out) {
    V current{in.get<T>(1), in.get<T>(2)}, voltage{in.get<T>(3), in.get<T>(4)};
    // F also updates the structure, so this line has to stay ahead of the ones that read the
    // state.
    out.set(1, F(&current, &voltage, in.get<T>(5), in.get<T>(6), s.get()));
    out.set(2, s->emfD);
    out.set(3, s->emfQ);
    out.set(4, s->controllerD.acc);
    out.set(5, s->controllerD.prevError);
    out.set(6, s->controllerQ.acc);
    out.set(7, s->controllerQ.prevError);
    // The numbering parts here: float has one signal for each model term and ends at Out11, while
    // fixed point has two for each and ends at Out13. This is why the table below pairs the float
    // block with kBemfStateFlt.
    if constexpr (kFloat<T>) {
      out.set(8, s->modelStateD);
      out.set(9, s->modelStateQ);
      out.set(10, s->currentEstD);
      out.set(11, s->currentEstQ);
    } else {
      out.set(8, s->modelStateDLow);
      out.set(9, s->modelStateDHigh);
      out.set(10, s->modelStateQLow);
      out.set(11, s->modelStateQHigh);
      out.set(12, s->currentEstD);
      out.set(13, s->currentEstQ);
    }
  };
}

// Builds the library side for the tracking observer. Angle and speed are results only; what lasts
// from step to step is in the controller and the integrator of the structure.
template <typename P, typename T, void (*F)(T, T*, T*, P*)>
Reference tracking_observer(const Values& p) {
  auto s = std::make_shared<P>();
  put(s->angleController.cc1, p[0]);
  put(s->angleController.cc2, p[1]);
  // In a fixed-point row p[2] is the controller's shift and the integrator's gain follows at p[3];
  // in a float row the gain itself is p[2].
  if constexpr (kFloat<T>) {
    put(s->angleIntegrator.gain, p[2]);
  } else {
    put(s->angleController.shift, p[2]);
    put(s->angleIntegrator.gain, p[3]);
    put(s->angleIntegrator.shift, p[4]);
  }
  return [s](const StepInputs& in, StepOutputs& out) {
    s->angleController.upperLimit = in.get<T>(4);
    s->angleController.lowerLimit = in.get<T>(5);
    T angle{}, speed{};
    F(in.get<T>(1), &angle, &speed, s.get());
    out.set(1, angle);
    out.set(2, speed);
    out.set(3, s->angleController.acc);
    out.set(4, s->angleController.prevError);
    out.set(5, s->angleIntegrator.acc);
    out.set(6, s->angleIntegrator.prevInput);
  };
}

// The table that drives the feedback tests: block name, state pairs, and the builder of its
// reference. The builders are stored and not called, and each call makes a new state, so tests can
// use the same entry without passing state on. The structure, vector, scalar and function of an
// entry must all be of the format in the block's name.
const std::vector<FeedbackCase>& motor_control_cases() {
  using V16 = OXLEN_Vector2_F16;
  using V32 = OXLEN_Vector2_F32;
  using VF = OXLEN_Vector2_FLT;
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<FeedbackCase> kCases = {
      {"PELTRA_CurrentLoop_SF_F16", sftest::kCurrentLoopState,
       current_loop<PELTRA_CurrentLoopParams_F16, V16, F16, PELTRA_CurrentLoop_F16>},
      {"PELTRA_CurrentLoop_SF_F32", sftest::kCurrentLoopState,
       current_loop<PELTRA_CurrentLoopParams_F32, V32, F32, PELTRA_CurrentLoop_F32>},
      {"PELTRA_CurrentLoop_SF_FLT", sftest::kCurrentLoopState,
       current_loop<PELTRA_CurrentLoopParams_FLT, VF, FLT, PELTRA_CurrentLoop_FLT>},
      {"PELTRA_SpeedLoop_SF_F16", sftest::kSpeedLoopState,
       speed_loop<PELTRA_SpeedLoopParams_F16, V16, F16, PELTRA_SpeedLoop_F16>},
      {"PELTRA_SpeedLoop_SF_F32", sftest::kSpeedLoopState,
       speed_loop<PELTRA_SpeedLoopParams_F32, V32, F32, PELTRA_SpeedLoop_F32>},
      {"PELTRA_SpeedLoop_SF_FLT", sftest::kSpeedLoopState,
       speed_loop<PELTRA_SpeedLoopParams_FLT, VF, FLT, PELTRA_SpeedLoop_FLT>},
      {"PELTRA_FW_SF_F16", sftest::kFwState, field_weakening<PELTRA_FWParams_F16, V16, F16, PELTRA_FW_F16>},
      {"PELTRA_FW_SF_F32", sftest::kFwState, field_weakening<PELTRA_FWParams_F32, V32, F32, PELTRA_FW_F32>},
      {"PELTRA_FW_SF_FLT", sftest::kFwState, field_weakening<PELTRA_FWParams_FLT, VF, FLT, PELTRA_FW_FLT>},
      {"PELTRA_FWSpeedLoop_SF_F16", sftest::kFwSpeedLoopState,
       fw_speed_loop<PELTRA_FWSpeedLoopParams_F16, V16, F16, PELTRA_FWSpeedLoop_F16>},
      {"PELTRA_FWSpeedLoop_SF_F32", sftest::kFwSpeedLoopState,
       fw_speed_loop<PELTRA_FWSpeedLoopParams_F32, V32, F32, PELTRA_FWSpeedLoop_F32>},
      {"PELTRA_FWSpeedLoop_SF_FLT", sftest::kFwSpeedLoopState,
       fw_speed_loop<PELTRA_FWSpeedLoopParams_FLT, VF, FLT, PELTRA_FWSpeedLoop_FLT>},
      {"PELTRA_BemfObsrvDQ_SF_F16", sftest::kBemfState,
       bemf_observer<PELTRA_BemfObsrvDQParams_F16, V16, F16, PELTRA_BemfObsrvDQ_F16>},
      {"PELTRA_BemfObsrvDQ_SF_F32", sftest::kBemfState,
       bemf_observer<PELTRA_BemfObsrvDQParams_F32, V32, F32, PELTRA_BemfObsrvDQ_F32>},
      {"PELTRA_BemfObsrvDQ_SF_FLT", sftest::kBemfStateFlt,
       bemf_observer<PELTRA_BemfObsrvDQParams_FLT, VF, FLT, PELTRA_BemfObsrvDQ_FLT>},
      {"PELTRA_TrackObsrv_SF_F16", sftest::kTrackState,
       tracking_observer<PELTRA_TrackObsrvParams_F16, F16, PELTRA_TrackObsrv_F16>},
      {"PELTRA_TrackObsrv_SF_F32", sftest::kTrackState,
       tracking_observer<PELTRA_TrackObsrvParams_F32, F32, PELTRA_TrackObsrv_F32>},
      {"PELTRA_TrackObsrv_SF_FLT", sftest::kTrackState,
       tracking_observer<PELTRA_TrackObsrvParams_FLT, FLT, PELTRA_TrackObsrv_FLT>},
  };
  return kCases;
}

TEST(MotorControlBlocks, StateFedBackThroughThePortsEqualsTheLibraryOnOneStructure) {
  // Covers whatever the table holds, so a block added there is tested without a change here.
  for (const FeedbackCase& c : motor_control_cases()) sftest::expect_feedback_equals_reference(c, 400);
}

// The 48-bit model terms cross as a low int32 and a high int16 signal; the
// feedback above only proves the split if the high parts really change.
TEST(MotorControlBlocks, TheBackEmfModelTermsTravelSplitIntoLowAndHighParts) {
  // The float block is left out because its model terms are not split.
  for (const char* name : {"PELTRA_BemfObsrvDQ_SF_F16", "PELTRA_BemfObsrvDQ_SF_F32"}) {
    std::set<int16_t> high_d, high_q;
    for (const FeedbackCase& c : motor_control_cases()) {
      // A misspelt name would match no entry, but it could not pass unnoticed: the sets would stay
      // empty and fail the checks below.
      if (c.block != name) continue;
      sftest::expect_feedback_equals_reference(c, 200, sftest::random_inputs,
                                               [&](const sfhost::BlockHost& host) {
                                                 // output_value counts from 0, so 8 and 10 are Out9
                                                 // and Out11, the high parts of the d and q terms.
                                                 high_d.insert(host.output_value<int16_t>(8));
                                                 high_q.insert(host.output_value<int16_t>(10));
                                               });
    }
    // Two values would prove little: a small term that only changes sign already gives the high
    // parts 0 and -1, by sign extension. A third value means the term really went beyond its low
    // 32 bits.
    EXPECT_GT(high_d.size(), 2u) << name;
    EXPECT_GT(high_q.size(), 2u) << name;
  }
}

// Expected type codes of one block, each list in port or parameter order.
struct PortTypes {
  const char* block;
  std::vector<int> params, inputs, outputs;
};

TEST(MotorControlBlocks, PortAndParameterTypesFollowTheBlockTables) {
  // State must have the same type where it leaves and where it comes back: Out9 of the F16
  // observer is I16 and so is In12, its partner in kBemfState. Window shifts and limit flags are
  // U16 in the F32 rows too. The round brackets in std::vector<int>(9, I32) matter: they give nine
  // entries, while braces would give the two entries 9 and I32.
  const PortTypes cases[] = {
      {"PELTRA_CurrentLoop_SF_F16",
       {I16, I16, U16, I16, I16, U16},
       {I16, I16, I16, I16, I16, I32, I16, I32, I16},
       {I32, I16, I32, I16, I16, I16}},
      {"PELTRA_CurrentLoop_SF_F32",
       {I32, I32, U16, I32, I32, U16},
       std::vector<int>(9, I32),
       std::vector<int>(6, I32)},
      {"PELTRA_CurrentLoop_SF_FLT", std::vector<int>(4, SGL), std::vector<int>(9, SGL),
       std::vector<int>(6, SGL)},
      {"PELTRA_SpeedLoop_SF_F16",
       {U16, I16, I16, I16, I16, I32, I32},
       {I16, I16, I32, I16, I16, I16, I32, I32},
       {I32, I32, I16, U16, I32, I16}},
      {"PELTRA_SpeedLoop_SF_F32",
       {U16, I32, I16, I32, I16, I32, I32},
       std::vector<int>(8, I32),
       {I32, I32, I32, U16, I32, I32}},
      {"PELTRA_SpeedLoop_SF_FLT",
       std::vector<int>(5, SGL),
       std::vector<int>(8, SGL),
       {SGL, SGL, SGL, U16, SGL, SGL}},
      {"PELTRA_FW_SF_F16",
       {U16, I16, I16, I16, I16},
       {I16, I16, I16, I16, I16, I16, I32, I16, I16, I16, I32},
       {I32, I16, U16, I32, I16, I16}},
      {"PELTRA_FW_SF_F32",
       {U16, I32, I16, I32, I16},
       std::vector<int>(11, I32),
       {I32, I32, U16, I32, I32, I32}},
      {"PELTRA_FW_SF_FLT",
       std::vector<int>(4, SGL),
       std::vector<int>(11, SGL),
       {SGL, SGL, U16, SGL, SGL, SGL}},
      {"PELTRA_FWSpeedLoop_SF_F16",
       {U16, U16, I16, I16, I16, I16, I16, I16, I16, I16, I32, I32},
       {I16, I16, I16, I16, I16, I16, I32, I32, I16, I16, I16, I32, I16, I16, I16, I32, I32},
       {I32, I32, I16, U16, I32, I16, U16, I32, I32, I16, I16}},
      {"PELTRA_FWSpeedLoop_SF_F32",
       {U16, U16, I32, I16, I32, I16, I32, I16, I32, I16, I32, I32},
       std::vector<int>(17, I32),
       {I32, I32, I32, U16, I32, I32, U16, I32, I32, I32, I32}},
      {"PELTRA_FWSpeedLoop_SF_FLT",
       std::vector<int>(9, SGL),
       std::vector<int>(17, SGL),
       {SGL, SGL, SGL, U16, SGL, SGL, U16, SGL, SGL, SGL, SGL}},
      {"PELTRA_BemfObsrvDQ_SF_F16",
       {I16, I16, I16, I16, I16, I16, I16, I16, I16, I16, I16, I16, I16, U16},
       {I16, I16, I16, I16, I16, I16, I32, I16, I32, I16, I32, I16, I32, I16, I32, I32},
       {I16, I16, I16, I32, I16, I32, I16, I32, I16, I32, I16, I32, I32}},
      {"PELTRA_BemfObsrvDQ_SF_F32",
       {I32, I32, I32, I32, I16, I32, I32, I32, I32, I32, I32, I32, I32, U16},
       {I32, I32, I32, I32, I32, I32, I32, I32, I32, I32, I32, I16, I32, I16, I32, I32},
       {I32, I32, I32, I32, I32, I32, I32, I32, I16, I32, I16, I32, I32}},
      {"PELTRA_BemfObsrvDQ_SF_FLT", std::vector<int>(12, SGL), std::vector<int>(14, SGL),
       std::vector<int>(11, SGL)},
      {"PELTRA_TrackObsrv_SF_F16",
       {I16, I16, I16, I16, I16},
       {I16, I32, I16, I16, I16, I32, I16},
       {I16, I16, I32, I16, I32, I16}},
      {"PELTRA_TrackObsrv_SF_F32",
       {I32, I32, I16, I32, I16},
       std::vector<int>(7, I32),
       std::vector<int>(6, I32)},
      {"PELTRA_TrackObsrv_SF_FLT", std::vector<int>(3, SGL), std::vector<int>(7, SGL),
       std::vector<int>(6, SGL)},
  };
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

// With no DC-bus voltage both controllers are limited to zero.
TEST(MotorControlBlocks, ACurrentLoopWithoutBusVoltageGivesNoVoltage) {
  // A fixed seed, so a failure comes back with the same inputs on the next run.
  std::mt19937 rng(102);
  for (const char* name :
       {"PELTRA_CurrentLoop_SF_F16", "PELTRA_CurrentLoop_SF_F32", "PELTRA_CurrentLoop_SF_FLT"}) {
    auto block = sftest::compiled_block(name, 64, sftest::model_param_values(name));
    ASSERT_TRUE(block);
    for (int k = 0; k < 50; ++k) {
      sftest::random_inputs(k, rng, block->host);
      // Must follow random_inputs, which would otherwise overwrite the zero. Clearing the raw
      // bytes of In1 works for all three formats, as all-zero bytes are also 0.0f.
      std::fill(block->host.input(0).begin(), block->host.input(0).end(), 0);
      ASSERT_TRUE(block->host.step().ok);
      // The value has to be read with the port's own type, which the suffix of the name gives;
      // indexes 4 and 5 are Out5 and Out6, the d and q voltage.
      if (std::string(name).ends_with("FLT")) {
        EXPECT_EQ(block->host.output_value<float>(4), 0.0f) << name;
        EXPECT_EQ(block->host.output_value<float>(5), 0.0f) << name;
      } else if (std::string(name).ends_with("F16")) {
        EXPECT_EQ(block->host.output_value<int16_t>(4), 0) << name;
        EXPECT_EQ(block->host.output_value<int16_t>(5), 0) << name;
      } else {
        EXPECT_EQ(block->host.output_value<int32_t>(4), 0) << name;
        EXPECT_EQ(block->host.output_value<int32_t>(5), 0) << name;
      }
    }
  }
}

TEST(MotorControlBlocks, TheF16CurrentLoopKeepsTheDVoltageWithinTheBusLimit) {
  auto block = sftest::compiled_block("PELTRA_CurrentLoop_SF_F16", 64,
                                      sftest::model_param_values("PELTRA_CurrentLoop_SF_F16"));
  ASSERT_TRUE(block);
  const int16_t bus = 20000;
  block->host.set_input<int16_t>(0, bus);
  block->host.set_input<int32_t>(5, 0x7FFFFFFF);  // a wound-up d accumulator, zero errors
  ASSERT_TRUE(block->host.step().ok);
  // The bound is 20000 / sqrt(3) = 11547.0, and the 1 added allows for rounding in the fixed-point
  // limit.
  EXPECT_LE(std::abs(block->host.output_value<int16_t>(4)), bus / std::sqrt(3.0) + 1);
  // Without this, a block that always gave zero would pass the test.
  EXPECT_GT(block->host.output_value<int16_t>(4), 0);
}

// A controller output above In4 is clamped to it, and the flag says so.
TEST(MotorControlBlocks, ASpeedLoopClampedByItsUpperLimitRaisesItsFlag) {
  // The limits are tiny because the ramp holds the first step back. In the float block the request
  // of 0.9 is ramped to only 0.002, and the gain of 0.8 makes about 0.0016 of it, still well above
  // the limit of 0.0001.
  for (const char* name : {"PELTRA_SpeedLoop_SF_F16", "PELTRA_SpeedLoop_SF_F32", "PELTRA_SpeedLoop_SF_FLT"}) {
    auto block = sftest::compiled_block(name, 32, sftest::model_param_values(name));
    ASSERT_TRUE(block);
    std::string n = name;
    // Request, upper and lower limit go to In1, In4 and In5, written in the type and scale of each
    // format.
    if (n.ends_with("F16")) {
      block->host.set_input<int16_t>(0, 30000);
      block->host.set_input<int16_t>(3, 10);
      block->host.set_input<int16_t>(4, -10);
    } else if (n.ends_with("F32")) {
      block->host.set_input<int32_t>(0, 0x70000000);
      block->host.set_input<int32_t>(3, 0x10000);
      block->host.set_input<int32_t>(4, -0x10000);
    } else {
      block->host.set_input<float>(0, 0.9f);
      block->host.set_input<float>(3, 0.0001f);
      block->host.set_input<float>(4, -0.0001f);
    }
    ASSERT_TRUE(block->host.step().ok);
    EXPECT_EQ(block->host.output_value<uint16_t>(3), 1u) << name;
    // Compares the raw contents of the two ports, which works without a case for each format
    // because Out6 and In4 have the same type in all of them.
    EXPECT_EQ(block->host.output(5), block->host.input(3)) << name << ": Out6 is In4";
  }
}

// Zero controller limits hold the angle at zero: no d current, all of the
// magnitude on q. The measured speed's sign turns the current difference.
TEST(MotorControlBlocks, FieldWeakeningWithZeroLimitsAndTheSignOfTheSpeed) {
  auto block = sftest::compiled_block("PELTRA_FW_SF_F16", 64, sftest::model_param_values("PELTRA_FW_SF_F16"));
  ASSERT_TRUE(block);
  // In8 and In9 are left unset, which gives the zero limits of this first step.
  block->host.set_input<int16_t>(0, 12000);
  block->host.set_input<int16_t>(1, 500);
  ASSERT_TRUE(block->host.step().ok);
  EXPECT_EQ(block->host.output_value<int16_t>(4), 0);
  // One unit of tolerance, because a Q15 cosine stops at 32767 / 32768, which turns 12000 into
  // 11999.6.
  EXPECT_NEAR(block->host.output_value<int16_t>(5), 12000, 1);

  int32_t filtered[2];
  // Two steps that differ only in the sign of the speed. Nothing feeds Out4 back to In7 here, so
  // both start from the same filter state and their results can be compared directly.
  for (int sign = 0; sign < 2; ++sign) {
    block->host.set_input<int16_t>(1, sign == 0 ? 500 : -500);
    block->host.set_input<int16_t>(2, 1000);  // the q request in force, 1000 above the measured 0
    block->host.set_input<int16_t>(7, 16384);
    block->host.set_input<int16_t>(8, -16384);
    ASSERT_TRUE(block->host.step().ok);
    filtered[sign] = block->host.output_value<int32_t>(3);
  }
  EXPECT_LT(filtered[0], 0);
  // The mirrored result may be off by a few units, since fixed-point rounding need not be
  // symmetric about zero.
  EXPECT_NEAR(filtered[1], -filtered[0], 2);
}

// The FLT blocks have no shifts, so their later parameters move up.
TEST(MotorControlBlocks, TheFloatBlocksNumberTheirParametersWithoutShifts) {
  // Current loop: P3 is the q controller's error coefficient.
  auto current =
      sftest::compiled_block("PELTRA_CurrentLoop_SF_FLT", 64,
                             {sfhost::scalar(0), sfhost::scalar(0), sfhost::scalar(0.5), sfhost::scalar(0)});
  ASSERT_TRUE(current);
  current->host.set_input<float>(0, 1.0f);
  current->host.set_input<float>(2, 0.2f);  // q error 0.2, d error 0
  ASSERT_TRUE(current->host.step().ok);
  EXPECT_EQ(current->host.output_value<float>(4), 0.0f);
  // 0.5 * 0.2 = 0.1, below the bus limit of 1 / sqrt(3) = 0.577, so the limiter leaves it alone.
  EXPECT_FLOAT_EQ(current->host.output_value<float>(5), 0.1f);

  // Speed loop: P4 is the ramp's rising step.
  auto speed = sftest::compiled_block(
      "PELTRA_SpeedLoop_SF_FLT", 64,
      {sfhost::scalar(1), sfhost::scalar(0), sfhost::scalar(0), sfhost::scalar(0.001), sfhost::scalar(1)});
  ASSERT_TRUE(speed);
  speed->host.set_input<float>(0, 1.0f);
  ASSERT_TRUE(speed->host.step().ok);
  // The ramp starts at 0 and may rise by 0.001 a step, so one step towards 1.0 ends at exactly
  // that value.
  EXPECT_FLOAT_EQ(speed->host.output_value<float>(0), 0.001f);

  // Field weakening: P4 is the current gain; without it the q current
  // difference does not enter the error.
  for (double gain : {0.0, 1.0}) {
    auto fw = sftest::compiled_block(
        "PELTRA_FW_SF_FLT", 32,
        {sfhost::scalar(0.5), sfhost::scalar(0), sfhost::scalar(0), sfhost::scalar(gain)});
    ASSERT_TRUE(fw);
    fw->host.set_input<float>(0, 0.5f);
    fw->host.set_input<float>(1, 1.0f);
    fw->host.set_input<float>(2, 0.25f);
    ASSERT_TRUE(fw->host.step().ok);
    // In5 and In6 stay at zero, so the voltages add nothing and the q difference of 0.25 is all
    // that can move the filter. Gain 0 keeps it at 0; gain 1 with a positive speed drives it
    // negative.
    if (gain == 0.0)
      EXPECT_EQ(fw->host.output_value<float>(3), 0.0f);
    else
      EXPECT_LT(fw->host.output_value<float>(3), 0.0f);
  }

  // Back-EMF observer: P5 is the d controller's error coefficient and P12
  // the q controller's lower limit.
  std::vector<sfhost::Matrix> bemf(12, sfhost::scalar(0));
  // Vector indexes are one below the parameter numbers, so this is P5. The four model gains before
  // it stay at zero, which leaves the measured current as the only source of the d error.
  bemf[4] = sfhost::scalar(0.5);
  // P9 and P11 open the d controller's limits to +1 and -1; at zero they would clamp its output to
  // 0.
  bemf[8] = sfhost::scalar(1);
  bemf[10] = sfhost::scalar(-1);
  // With P10 and P12 both at 0.25, the q controller can give nothing but 0.25, whatever its error.
  bemf[9] = sfhost::scalar(0.25);
  bemf[11] = sfhost::scalar(0.25);
  auto observer = sftest::compiled_block("PELTRA_BemfObsrvDQ_SF_FLT", 32, bemf);
  ASSERT_TRUE(observer);
  observer->host.set_input<float>(0, 0.4f);  // alpha current; the angle In6 is 0, so d = alpha
  ASSERT_TRUE(observer->host.step().ok);
  // 0.5 * 0.4 = 0.2, inside the d limits, on Out2.
  EXPECT_NEAR(observer->host.output_value<float>(1), 0.2f, 1e-6);
  // Exact equality is right here, because a clamped output is the limit itself and not a computed
  // value.
  EXPECT_EQ(observer->host.output_value<float>(2), 0.25f);
}

// The FLT tracking observer brings an angle above pi back by a turn, in
// Out1 and in the integrator state on Out5 alike.
TEST(MotorControlBlocks, TheFloatTrackingObserverWrapsItsAngle) {
  // Controller gain 1, no second coefficient and integrator gain 1, so the input reaches the angle
  // unscaled.
  auto block = sftest::compiled_block("PELTRA_TrackObsrv_SF_FLT", 32,
                                      {sfhost::scalar(1), sfhost::scalar(0), sfhost::scalar(1)});
  ASSERT_TRUE(block);
  block->host.set_input<float>(0, 0.5f);
  block->host.set_input<float>(3, 1.0f);
  block->host.set_input<float>(4, -1.0f);
  // In6 is the integrator state, here just below pi, so that a single step crosses the boundary.
  block->host.set_input<float>(5, 3.1f);
  ASSERT_TRUE(block->host.step().ok);
  float angle = block->host.output_value<float>(0);
  // 3.1 + 0.5 = 3.6 is above pi, and 3.6 - 6.2832 = -2.6832.
  EXPECT_NEAR(angle, 3.6 - 2 * std::numbers::pi, 1e-5);
  // Out5 is what goes back to In6, so wrapping Out1 alone would let the state grow with each turn.
  EXPECT_EQ(block->host.output_value<float>(4), angle);
}

}  // namespace
