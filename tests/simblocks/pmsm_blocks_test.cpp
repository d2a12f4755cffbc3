// The motor-control blocks closing a loop round the library's motor model:
// the speed loop gives the q current command, the current loop the d/q
// voltage that drives the motor, and the back-EMF and tracking observers
// estimate the rotor angle. The chain runs once on direct library calls on
// one set of structures and once through the blocks with their state fed
// back through the ports; both runs must leave the same trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "block_test_support.h"
#include "motor_control_state.h"
#include "peltra_fwspeedloop.h"
#include "pmsm_control.h"
#include "pmsm_model.h"

namespace {

using pmsm::F16Format;
using pmsm::F32Format;
using pmsm::FLTFormat;
using sfhost::Matrix;

// Both runs take this many control periods. The ramp rises by a thousandth of the command per
// step, so about 2000 periods are left for the motor to follow once the ramp has arrived.
constexpr int kSteps = 3000;
// A fraction of the full-scale speed, like the measured speed it is compared with. The run must
// end above half of it, 0.15.
constexpr double kSpeedCmd = 0.3;

// Asked of the format, not of its value type. The parameter lists branch on it with if constexpr,
// so the code that reads shift fields is never instantiated for the float structures.
template <typename Fmt>
constexpr bool kFloat = std::is_same_v<typename Fmt::T, FLT>;

template <typename Fmt>
const char* suffix() {
  return kFloat<Fmt> ? "FLT" : std::is_same_v<typename Fmt::T, F16> ? "F16" : "F32";
}

// The library's structures as the direct run uses them; the blocks get the
// same values as dialog values and limit inputs.
template <class Fmt>
struct Structures {
  // The empty braces zero all fields, so each new object starts with cleared state and whatever
  // the constructor leaves unset stays zero.
  typename Fmt::SpeedLoop speed{};
  typename Fmt::CurrentLoop current{};
  typename Fmt::Bemf bemf{};
  typename Fmt::Track track{};

  Structures() {
    Fmt::setFilter(speed.speedFilter, 2);
    Fmt::setPIpAW(speed.speedController, 2.0, 0.02, 0.4);
    // 0.3 / 1000 is 0.0003 of full scale per step, so a ramp from zero needs 1000 steps to reach
    // the command.
    speed.speedRamp.rampUp = Fmt::rampStep(kSpeedCmd / 1000);
    speed.speedRamp.rampDown = speed.speedRamp.rampUp;
    Fmt::setPIrAW(current.controllerD, 0.45, -0.4, 1.0);
    Fmt::setPIrAW(current.controllerQ, 0.45, -0.4, 1.0);
    Fmt::setPIrAW(bemf.controllerD, 0.32, -0.3, 0.99);
    Fmt::setPIrAW(bemf.controllerQ, 0.32, -0.3, 0.99);
    bemf.iGain = Fmt::value(0.95);
    bemf.uGain = Fmt::value(0.2);
    bemf.eGain = Fmt::value(0.2);
    bemf.wiGain = Fmt::value(0.05);
    // The angle unit multiplies the controller gains and divides the integrator gain, so it
    // cancels over the observer: 0.05 * 0.1 = 0.005 in every format. Changing the unit in one of
    // the two lines alone would change the loop gain.
    Fmt::setPIrAW(track.angleController, 0.05 * Fmt::kAngleUnit, -0.049 * Fmt::kAngleUnit, 0.99);
    Fmt::setIntegrator(track.angleIntegrator, 0.1 / Fmt::kAngleUnit);
  }
};

// One scalar per dialog parameter in the order given, so the position in the list decides which
// parameter a value reaches.
std::vector<Matrix> scalars(const std::vector<double>& values) {
  std::vector<Matrix> out;
  for (double v : values) out.push_back(sfhost::scalar(v));
  return out;
}

// The dialog values of each block, read from the structures by meaning.
template <class Fmt>
std::vector<Matrix> speed_params(const typename Fmt::SpeedLoop& s) {
  // The fixed-point formats hand over the raw integers, each gain followed by its shift: seven
  // values against five for float. A double holds a 32-bit integer exactly, so nothing is lost on
  // the way.
  const auto& c = s.speedController;
  if constexpr (kFloat<Fmt>)
    return scalars({s.speedFilter.windowFactor, c.kp, c.ki, s.speedRamp.rampUp, s.speedRamp.rampDown});
  else
    return scalars({double(s.speedFilter.windowShift), double(c.kp), double(c.kpShift), double(c.ki),
                    double(c.kiShift), double(s.speedRamp.rampUp), double(s.speedRamp.rampDown)});
}

template <class Fmt>
std::vector<Matrix> current_params(const typename Fmt::CurrentLoop& s) {
  // All values of the d controller come first, then those of q, unlike the back-EMF observer's
  // list, which alternates the two axes.
  const auto &d = s.controllerD, &q = s.controllerQ;
  if constexpr (kFloat<Fmt>)
    return scalars({d.cc1, d.cc2, q.cc1, q.cc2});
  else
    return scalars(
        {double(d.cc1), double(d.cc2), double(d.shift), double(q.cc1), double(q.cc2), double(q.shift)});
}

template <class Fmt>
std::vector<Matrix> bemf_params(const typename Fmt::Bemf& s) {
  const auto &d = s.controllerD, &q = s.controllerQ;
  // wiGain goes before eGain here. With the eight controller values that follow, float has 12
  // parameters; the fixed-point formats add the model shift in fifth place and the controller
  // shift at the end, which makes 14.
  std::vector<double> v{double(s.iGain), double(s.uGain), double(s.wiGain), double(s.eGain)};
  if constexpr (!kFloat<Fmt>) v.push_back(s.modelShift);
  for (double x : {double(d.cc1), double(q.cc1), double(d.cc2), double(q.cc2), double(d.upperLimit),
                   double(q.upperLimit), double(d.lowerLimit), double(q.lowerLimit)})
    v.push_back(x);
  // The block takes a single shift for both controllers, so the d shift stands for q as well. That
  // holds only while Structures gives both controllers the same gains.
  if constexpr (!kFloat<Fmt>) v.push_back(d.shift);
  return scalars(v);
}

template <class Fmt>
std::vector<Matrix> track_params(const typename Fmt::Track& s) {
  // The controller's limits are missing from this list because the block takes them as inputs;
  // BlockStages writes them to ports 4 and 5.
  const auto &c = s.angleController, &g = s.angleIntegrator;
  if constexpr (kFloat<Fmt>)
    return scalars({c.cc1, c.cc2, g.gain});
  else
    return scalars({double(c.cc1), double(c.cc2), double(c.shift), double(g.gain), double(g.shift)});
}

// The values of one step that both runs must agree on.
struct TraceStep {
  double voltage_d, voltage_q, current_q_cmd, frame_error, est_angle, est_speed;
  // Compares the doubles exactly, without a tolerance: one differing last bit in a step fails the
  // test, and so does a NaN, which is unequal to itself.
  bool operator==(const TraceStep&) const = default;
};

// Gives the three library functions one name, so the stages can be written once per format. The
// result arrives through out, and the filter, ramp and controller state stays in p between calls.
template <class Fmt>
void speed_loop(typename Fmt::T cmd, typename Fmt::T meas, typename Fmt::V2* out,
                typename Fmt::SpeedLoop* p) {
  if constexpr (kFloat<Fmt>)
    PELTRA_SpeedLoop_FLT(cmd, meas, out, p);
  else if constexpr (std::is_same_v<typename Fmt::T, F16>)
    PELTRA_SpeedLoop_F16(cmd, meas, out, p);
  else
    PELTRA_SpeedLoop_F32(cmd, meas, out, p);
}

// The current loop on direct calls: its structure points at the request
// and the measurement it is given.
template <class Fmt>
class DirectCurrentLoop {
 public:
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  // The structure points into this very object. A copy would still point at the members of the
  // object it was copied from, so an instance has to stay where it was built.
  DirectCurrentLoop() {
    s_.currentReq = &required_;
    s_.currentMeas = &measured_;
  }
  // The library reads the request and the measurement through the pointers, so both members must
  // be filled before the call.
  V2 step(T bus, const V2& required, const V2& measured) {
    required_ = required;
    measured_ = measured;
    V2 voltage{};
    Fmt::currentLoop(bus, &voltage, &s_);
    return voltage;
  }

 private:
  typename Fmt::CurrentLoop s_ = Structures<Fmt>().current;
  V2 required_{}, measured_{};
};

// The chain's stages on direct library calls.
template <class Fmt>
class DirectStages {
 public:
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  T bemf(const V2& current, const V2& voltage, T speed, T angle) {
    return Fmt::bemf(&current, &voltage, speed, angle, &s_.bemf);
  }
  void track(T error, T* angle, T* speed) { Fmt::track(error, angle, speed, &s_.track); }
  // Only the second component, the q current, is used. The chain supplies the d request itself, as
  // zero.
  T speed(T cmd, T meas) {
    V2 required{};
    speed_loop<Fmt>(cmd, meas, &required, &s_.speed);
    return required.second;
  }
  V2 current(T bus, const V2& required, const V2& measured) { return current_.step(bus, required, measured); }

 private:
  Structures<Fmt> s_;
  DirectCurrentLoop<Fmt> current_;
};

// One block of the chain: typed port access and a step with its state fed
// back. The 32-bit list has every block of the chain in every format.
class Stage {
 public:
  // A constructor cannot use the ASSERT macros, because they return from the function, so a block
  // that is not there is reported by an exception.
  Stage(const std::string& name, const std::vector<Matrix>& params, std::vector<sftest::StatePair> state)
      : block_(sftest::compiled_block(name, 32, params)), state_(std::move(state)) {
    if (!block_) throw std::runtime_error(name + " does not compile");
  }
  template <typename T>
  void in(int port, T value) {
    // Ports are counted from 1 here and from 0 in the host: in(4, x) writes host input 3. Output
    // ports are shifted in the same way.
    block_->host.set_input<T>(port - 1, value);
  }
  template <typename T>
  T out(int port) const {
    return block_->host.output_value<T>(port - 1);
  }
  void step() {
    // A failed step marks the test as failed but returns from this function only, so the caller
    // goes on with the outputs as they are. After a good step the state outputs are copied to
    // their paired inputs, ready for the next one.
    ASSERT_TRUE(block_->host.step().ok);
    sftest::feed_back(block_->host, state_);
  }

 private:
  std::unique_ptr<sftest::LoadedBlock> block_;
  std::vector<sftest::StatePair> state_;
};

// The current loop block.
template <class Fmt>
class BlockCurrentLoop {
 public:
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  BlockCurrentLoop()
      : stage_("PELTRA_CurrentLoop_SF_" + std::string(suffix<Fmt>()),
               current_params<Fmt>(Structures<Fmt>().current), sftest::kCurrentLoopState) {}
  // Ports 1 to 5 are the bus voltage, the d/q request and the d/q measurement. The state ports are
  // not written here because Stage::step() feeds them. Outputs 5 and 6 carry the d and q voltage.
  V2 step(T bus, const V2& required, const V2& measured) {
    stage_.in<T>(1, bus);
    stage_.in<T>(2, required.first);
    stage_.in<T>(3, required.second);
    stage_.in<T>(4, measured.first);
    stage_.in<T>(5, measured.second);
    stage_.step();
    return V2{stage_.out<T>(5), stage_.out<T>(6)};
  }

 private:
  Stage stage_;
};

// The same stages through the blocks.
template <class Fmt>
class BlockStages {
 public:
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  BlockStages()
      : speed_(name("PELTRA_SpeedLoop_SF_"), speed_params<Fmt>(s_.speed), sftest::kSpeedLoopState),
        bemf_(name("PELTRA_BemfObsrvDQ_SF_"), bemf_params<Fmt>(s_.bemf),
              kFloat<Fmt> ? sftest::kBemfStateFlt : sftest::kBemfState),
        track_(name("PELTRA_TrackObsrv_SF_"), track_params<Fmt>(s_.track), sftest::kTrackState) {
    // The limits are inputs of the blocks, not dialog values. They are written once, since speed()
    // and track() write only the command, measurement and error ports and the feedback writes only
    // state ports.
    speed_.in<T>(4, s_.speed.speedController.upperLimit);
    speed_.in<T>(5, s_.speed.speedController.lowerLimit);
    track_.in<T>(4, s_.track.angleController.upperLimit);
    track_.in<T>(5, s_.track.angleController.lowerLimit);
  }
  T bemf(const V2& current, const V2& voltage, T speed, T angle) {
    bemf_.in<T>(1, current.first);
    bemf_.in<T>(2, current.second);
    bemf_.in<T>(3, voltage.first);
    bemf_.in<T>(4, voltage.second);
    bemf_.in<T>(5, speed);
    bemf_.in<T>(6, angle);
    bemf_.step();
    return bemf_.out<T>(1);
  }
  void track(T error, T* angle, T* speed) {
    track_.in<T>(1, error);
    track_.step();
    *angle = track_.out<T>(1);
    *speed = track_.out<T>(2);
  }
  // Output 6 is the counterpart of required.second in the direct run, the q current request.
  T speed(T cmd, T meas) {
    speed_.in<T>(1, cmd);
    speed_.in<T>(2, meas);
    speed_.step();
    return speed_.out<T>(6);
  }
  V2 current(T bus, const V2& required, const V2& measured) { return current_.step(bus, required, measured); }

 private:
  static std::string name(const char* prefix) { return std::string(prefix) + suffix<Fmt>(); }
  // Must stay declared before the stages: members are built in order of declaration, and the
  // stages read their dialog values from this one.
  Structures<Fmt> s_;  // for the dialog values and limits only
  Stage speed_, bemf_, track_;
  BlockCurrentLoop<Fmt> current_;
};

// The motor is simulated in double precision whatever the format under test. It starts at an angle
// of 1 rad while the estimate starts at zero, so the observers have an error to work off.
struct Plant {
  pmsm::Motor motor;
  pmsm::Scale scale;
  pmsm::State state;
  Plant() { state.angle = 1.0; }
  // Turns a d/q vector by the rotor angle into alpha/beta. At an angle of pi/2 the pure d vector
  // (1, 0) becomes (0, 1).
  std::array<double, 2> rotate(double d, double q) const {
    double c = std::cos(state.angle), s = std::sin(state.angle);
    return {d * c - q * s, d * s + q * c};
  }
  // Applies the d/q voltage (fractions of full scale) for one period;
  // answers it in alpha/beta.
  std::array<double, 2> drive(double vd, double vq) {
    // The voltage is turned before the motor advances, because advancing changes the angle. The
    // motor gets it multiplied by the voltage scale, while the caller gets the fractions back for
    // the observer.
    auto v = rotate(vd, vq);
    pmsm::advance(motor, state, {v[0] * scale.voltage, v[1] * scale.voltage}, scale.period);
    return v;
  }
  double speed() const { return state.speed / scale.speed; }
};

// Both runs left the same trace and the same motor.
template <class Step>
void expect_same_runs(const std::vector<Step>& got, const std::vector<Step>& want, double got_speed,
                      double want_speed) {
  // The sizes must match before the loop indexes both traces. The loop stops at the first
  // differing step, since in a closed loop the later ones differ only as a consequence.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << "step " << k;
  EXPECT_EQ(got_speed, want_speed);
}

// Stages is either the direct or the block variant; both offer bemf, track, speed and current,
// called in this order each period. Speed and current control work on the motor's true values. The
// estimates go only back into the observers and the trace, so an estimation error cannot disturb
// the motor.
template <class Fmt, class Stages>
std::vector<TraceStep> run(Stages& stages, double* final_speed) {
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  Plant plant;
  const T bus = Fmt::value(plant.motor.busVoltage / plant.scale.voltage);
  T est_angle{}, est_speed{};
  V2 applied{};  // the alpha/beta voltage of the last period
  std::vector<TraceStep> trace;
  for (int k = 0; k < kSteps; ++k) {
    // The currents are needed twice: turned into alpha/beta for the back-EMF observer, and
    // directly in d/q for the current loop.
    auto ab = plant.rotate(plant.state.id / plant.scale.current, plant.state.iq / plant.scale.current);
    V2 current_ab{Fmt::value(ab[0]), Fmt::value(ab[1])};
    V2 measured{Fmt::value(plant.state.id / plant.scale.current),
                Fmt::value(plant.state.iq / plant.scale.current)};
    // The observer sees the speed and angle estimated in the previous period and the voltage
    // applied then. All three are zero in the first step.
    T error = stages.bemf(current_ab, applied, est_speed, est_angle);
    stages.track(error, &est_angle, &est_speed);
    T q_cmd = stages.speed(Fmt::value(kSpeedCmd), Fmt::value(plant.state.speed / plant.scale.speed));
    V2 voltage = stages.current(bus, V2{0, q_cmd}, measured);
    double vd = Fmt::real(voltage.first), vq = Fmt::real(voltage.second);
    trace.push_back({vd, vq, Fmt::real(q_cmd), Fmt::real(error), Fmt::real(est_angle), Fmt::real(est_speed)});
    // The motor moves last, so everything above works on the state at the start of the period.
    auto v = plant.drive(vd, vq);
    applied = V2{Fmt::value(v[0]), Fmt::value(v[1])};
  }
  *final_speed = plant.speed();
  return trace;
}

template <class Fmt>
void expect_blocks_trace_the_library() {
  SCOPED_TRACE(suffix<Fmt>());
  double direct_speed = 0, block_speed = 0;
  // Each run has its own stages and its own motor. A deviation in a block therefore feeds back
  // through the motor and grows into the trace instead of being hidden by shared state.
  DirectStages<Fmt> direct;
  std::vector<TraceStep> want = run<Fmt>(direct, &direct_speed);
  BlockStages<Fmt> blocks;
  std::vector<TraceStep> got = run<Fmt>(blocks, &block_speed);
  expect_same_runs(got, want, block_speed, direct_speed);
  // The loop does work: the motor runs up toward the command.
  EXPECT_GT(direct_speed, kSpeedCmd / 2);
}

TEST(PmsmBlocks, F16LoopsAndObserversThroughTheBlocksTraceTheLibrary) {
  expect_blocks_trace_the_library<F16Format>();
}
TEST(PmsmBlocks, F32LoopsAndObserversThroughTheBlocksTraceTheLibrary) {
  expect_blocks_trace_the_library<F32Format>();
}
TEST(PmsmBlocks, FLTLoopsAndObserversThroughTheBlocksTraceTheLibrary) {
  expect_blocks_trace_the_library<FLTFormat>();
}

// The speed loop with field weakening in front of the current loop, at a
// command above the speed where the back-EMF reaches the voltage limit.
constexpr double kFieldWeakeningSpeedCmd = 0.9;

// Declared without a body, so a format that has no specialization below fails to compile.
template <class Fmt>
struct FwTypes;
template <>
struct FwTypes<F16Format> {
  using Params = PELTRA_FWSpeedLoopParams_F16;
  static constexpr auto call = PELTRA_FWSpeedLoop_F16;
};
template <>
struct FwTypes<F32Format> {
  using Params = PELTRA_FWSpeedLoopParams_F32;
  static constexpr auto call = PELTRA_FWSpeedLoop_F32;
};
template <>
struct FwTypes<FLTFormat> {
  using Params = PELTRA_FWSpeedLoopParams_FLT;
  static constexpr auto call = PELTRA_FWSpeedLoop_FLT;
};

// Returned by value with its input pointers still null; DirectFwStages sets them before the first
// call. The block variant uses only the gains and limits.
template <class Fmt>
typename FwTypes<Fmt>::Params fw_structure() {
  typename FwTypes<Fmt>::Params s{};
  Fmt::setFilter(s.speedFilter, 2);
  Fmt::setFilter(s.fwFilter, 3);
  Fmt::setPIpAW(s.speedController, 2.0, 0.02, 0.4);
  Fmt::setPIpAW(s.fwController, 0.5, 0.01, 0.45);
  // Has to follow setPIpAW, so that the zero replaces the limit that call was given.
  s.fwController.upperLimit = 0;  // the angle only turns the current toward negative d
  s.speedRamp.rampUp = Fmt::rampStep(kFieldWeakeningSpeedCmd / 1000);
  s.speedRamp.rampDown = s.speedRamp.rampUp;
  if constexpr (kFloat<Fmt>) s.fwGain = 1.0f;
  return s;
}

// Float has nine values, ending with fwGain; the fixed-point formats have twelve, with a shift
// after each gain and no fwGain.
template <class Fmt>
std::vector<Matrix> fw_params(const typename FwTypes<Fmt>::Params& s) {
  const auto &sc = s.speedController, &fc = s.fwController;
  if constexpr (kFloat<Fmt>)
    return scalars({s.speedFilter.windowFactor, s.fwFilter.windowFactor, sc.kp, sc.ki, fc.kp, fc.ki,
                    s.speedRamp.rampUp, s.speedRamp.rampDown, s.fwGain});
  else
    return scalars({double(s.speedFilter.windowShift), double(s.fwFilter.windowShift), double(sc.kp),
                    double(sc.kpShift), double(sc.ki), double(sc.kiShift), double(fc.kp), double(fc.kpShift),
                    double(fc.ki), double(fc.kiShift), double(s.speedRamp.rampUp),
                    double(s.speedRamp.rampDown)});
}

template <class Fmt>
class DirectFwStages {
 public:
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  DirectFwStages() : fw_(fw_structure<Fmt>()) {
    // The library reads these three inputs through pointers. They point at members of this object,
    // so it must not be copied, and request() refreshes the members before each call.
    fw_.iqFbck = &iq_;
    fw_.uqReq = &uq_;
    fw_.uqLim = &limit_;
  }
  V2 request(T cmd, T meas, T iq, T uq, T limit) {
    iq_ = iq;
    uq_ = uq;
    limit_ = limit;
    FwTypes<Fmt>::call(cmd, meas, &required_, &fw_);
    return required_;
  }
  V2 current(T bus, const V2& required, const V2& measured) { return current_.step(bus, required, measured); }

 private:
  typename FwTypes<Fmt>::Params fw_;
  DirectCurrentLoop<Fmt> current_;
  V2 required_{};
  T iq_{}, uq_{}, limit_{};
};

template <class Fmt>
class BlockFwStages {
 public:
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  BlockFwStages()
      : fw_("PELTRA_FWSpeedLoop_SF_" + std::string(suffix<Fmt>()), fw_params<Fmt>(fw_structure<Fmt>()),
            sftest::kFwSpeedLoopState) {
    auto s = fw_structure<Fmt>();
    // Ports 9, 10, 13 and 14 hold the limits for the whole run and request() writes 1, 2, 4, 5 and
    // 6. The state ports are left to the feedback.
    fw_.in<T>(9, s.speedController.upperLimit);
    fw_.in<T>(10, s.speedController.lowerLimit);
    fw_.in<T>(13, s.fwController.upperLimit);
    fw_.in<T>(14, s.fwController.lowerLimit);
  }
  V2 request(T cmd, T meas, T iq, T uq, T limit) {
    fw_.in<T>(1, cmd);
    fw_.in<T>(2, meas);
    fw_.in<T>(4, iq);
    fw_.in<T>(5, uq);
    fw_.in<T>(6, limit);
    fw_.step();
    return V2{fw_.out<T>(10), fw_.out<T>(11)};
  }
  V2 current(T bus, const V2& required, const V2& measured) { return current_.step(bus, required, measured); }

 private:
  Stage fw_;
  BlockCurrentLoop<Fmt> current_;
};

struct FwTraceStep {
  double voltage_d, voltage_q, current_d_request, current_q_request;
  bool operator==(const FwTraceStep&) const = default;
};

template <class Fmt, class Stages>
std::vector<FwTraceStep> run_field_weakening(Stages& stages, double* final_speed) {
  using T = typename Fmt::T;
  using V2 = typename Fmt::V2;
  Plant plant;
  const T bus = Fmt::value(plant.motor.busVoltage / plant.scale.voltage);
  // The bus voltage divided by the square root of 3 is the largest phase amplitude of linear space
  // vector modulation. A bus at 0.8 of full scale would give a limit of about 0.46.
  const T limit = Fmt::value(plant.motor.busVoltage / plant.scale.voltage / std::sqrt(3.0));
  T last_uq{};
  std::vector<FwTraceStep> trace;
  for (int k = 0; k < kSteps; ++k) {
    V2 measured{Fmt::value(plant.state.id / plant.scale.current),
                Fmt::value(plant.state.iq / plant.scale.current)};
    // The speed loop comes first, as the current loop needs its d/q request. It sees the q voltage
    // of the previous period, because this period's voltage is computed from its own result; in
    // the first step that is zero.
    V2 required =
        stages.request(Fmt::value(kFieldWeakeningSpeedCmd), Fmt::value(plant.state.speed / plant.scale.speed),
                       measured.second, last_uq, limit);
    V2 voltage = stages.current(bus, required, measured);
    last_uq = voltage.second;
    double vd = Fmt::real(voltage.first), vq = Fmt::real(voltage.second);
    trace.push_back({vd, vq, Fmt::real(required.first), Fmt::real(required.second)});
    plant.drive(vd, vq);
  }
  *final_speed = plant.speed();
  return trace;
}

template <class Fmt>
void expect_field_weakening_blocks_trace_the_library() {
  SCOPED_TRACE(suffix<Fmt>());
  double direct_speed = 0, block_speed = 0;
  DirectFwStages<Fmt> direct;
  std::vector<FwTraceStep> want = run_field_weakening<Fmt>(direct, &direct_speed);
  BlockFwStages<Fmt> blocks;
  std::vector<FwTraceStep> got = run_field_weakening<Fmt>(blocks, &block_speed);
  expect_same_runs(got, want, block_speed, direct_speed);
  // Field weakening engaged: the d request went negative.
  double lowest_d = 0;
  // The search starts at zero, so the check passes only if some step asked for a truly negative d
  // current. Looking at the direct run is enough, as the blocks have to match it.
  for (const FwTraceStep& step : want) lowest_d = std::min(lowest_d, step.current_d_request);
  EXPECT_LT(lowest_d, 0.0);
}

TEST(PmsmBlocks, F16FieldWeakeningThroughTheBlocksTracesTheLibrary) {
  expect_field_weakening_blocks_trace_the_library<F16Format>();
}
TEST(PmsmBlocks, F32FieldWeakeningThroughTheBlocksTracesTheLibrary) {
  expect_field_weakening_blocks_trace_the_library<F32Format>();
}
TEST(PmsmBlocks, FLTFieldWeakeningThroughTheBlocksTracesTheLibrary) {
  expect_field_weakening_blocks_trace_the_library<FLTFormat>();
}

}  // namespace
