// The motor-control transform blocks: Clarke and Park and their inverses,
// space-vector modulation, DC-bus ripple elimination and PMSM decoupling.
// Each block against its library function called directly on random
// inputs, bit for bit in every width it is built for; the port tables; and
// the cases where a wrong wiring would still give plausible numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "block_test_support.h"
#include "feedback_harness.h"
#include "plan_params.h"
#include "reference_helpers.h"
#include "voska_clark.h"
#include "voska_decouplingpmsm.h"
#include "voska_elimdcbusrip.h"
#include "voska_park.h"
#include "voska_svmstd.h"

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
// Needed for the sector output of the F32 and FLT space-vector blocks; the F16 block declares that
// port as U16.
constexpr int U32 = SF_TYPE_UINT32;

// The library function is a template argument, so the returned lambda captures nothing. The
// element type is read off V2::first, which lets one body serve all three formats. StepInputs and
// StepOutputs number the ports from 1, as In1 and Out1, while the BlockHost calls further down
// count from 0.
template <typename V3, typename V2, void (*F)(V2*, const V3*)>
Reference clark(const Values&) {
  return [](const StepInputs& in, StepOutputs& out) {
    using T = decltype(V2::first);
    // Brace initialisation fills the members in declaration order, so In1, In2 and In3 become
    // first, second and third.
    V3 abc{in.get<T>(1), in.get<T>(2), in.get<T>(3)};
    V2 alphaBeta;
    F(&alphaBeta, &abc);
    out.set(1, alphaBeta.first);
    out.set(2, alphaBeta.second);
  };
}

// The input vector type comes first in the template list, as in clark, so V2 and V3 change places
// here. The function pointer's signature then rejects an instantiation with the two types
// exchanged.
template <typename V2, typename V3, void (*F)(V3*, const V2*)>
Reference clark_inverse(const Values&) {
  return [](const StepInputs& in, StepOutputs& out) {
    using T = decltype(V2::first);
    V2 alphaBeta{in.get<T>(1), in.get<T>(2)};
    V3 abc;
    F(&abc, &alphaBeta);
    out.set(1, abc.first);
    out.set(2, abc.second);
    out.set(3, abc.third);
  };
}

// Park and its inverse: (result, sine/cosine, input), In3 the sine.
template <typename V2, void (*F)(V2*, const V2*, const V2*)>
Reference rotation(const Values&) {
  return [](const StepInputs& in, StepOutputs& out) {
    using T = decltype(V2::first);
    // In3 goes to sinCos.first and In4 to sinCos.second. The library takes this pair before the
    // input vector although its ports come after; both arguments are V2, so the compiler would not
    // notice an exchange in the call below.
    V2 input{in.get<T>(1), in.get<T>(2)}, sinCos{in.get<T>(3), in.get<T>(4)}, result;
    F(&result, &sinCos, &input);
    out.set(1, result.first);
    out.set(2, result.second);
  };
}

// The library returns the sector as uint16_t in all three formats, but the F32 and FLT blocks
// declare a 32-bit port for it. Sector is the type of that port, so the value is widened before it
// is handed to the comparison.
template <typename V2, typename V3, typename Sector, uint16_t (*F)(V3*, const V2*)>
Reference svm(const Values&) {
  return [](const StepInputs& in, StepOutputs& out) {
    using T = decltype(V2::first);
    V2 alphaBeta{in.get<T>(1), in.get<T>(2)};
    V3 duty;
    Sector sector = F(&duty, &alphaBeta);
    out.set(1, duty.first);
    out.set(2, duty.second);
    out.set(3, duty.third);
    out.set(4, sector);
  };
}

// The modulation index is a block parameter and stays fixed for the life of the Reference; the bus
// voltage is In3 and is read again at each step.
template <typename V2, typename P, void (*F)(V2*, const V2*, const P*)>
Reference ripple(const Values& p) {
  // The index is kept as a double, which holds any 32-bit integer exactly, so the later cast to T
  // loses nothing in the fixed-point formats. at() throws on an empty list instead of reading past
  // it.
  return [modIndex = p.at(0)](const StepInputs& in, StepOutputs& out) {
    using T = decltype(V2::first);
    V2 voltage{in.get<T>(1), in.get<T>(2)}, result;
    P params;
    // Both fields are assigned by name, since their order in the record is not the order of the
    // ports.
    params.modIndex = static_cast<T>(modIndex);
    params.dcBusVoltage = in.get<T>(3);
    F(&result, &voltage, &params);
    out.set(1, result.first);
    out.set(2, result.second);
  };
}

// Voltage comes from In1 and In2, current from In3 and In4, and In5 is the speed, which the
// library takes by value between the current and the parameters. The order of the block parameters
// depends on the format, hence the two branches below.
template <typename V2, typename P, void (*F)(V2*, const V2*, const V2*, decltype(V2::first), const P*)>
Reference decoupling(const Values& p) {
  using T = decltype(V2::first);
  P params;
  if constexpr (kFloat<T>) {
    // The float block lists ld first, then lq, and has no shifts.
    params.ld = static_cast<T>(p.at(0));
    params.lq = static_cast<T>(p.at(1));
  } else {
    // The fixed-point blocks list lq first, and each coefficient is followed by its own shift: P1
    // lq, P2 its shift, P3 ld, P4 its shift.
    params.lq = static_cast<T>(p.at(0));
    // The shifts are int16_t in the F32 block too, which is why its parameter types alternate
    // between I32 and I16 in the port table below.
    params.lqShift = static_cast<int16_t>(p.at(1));
    params.ld = static_cast<T>(p.at(2));
    params.ldShift = static_cast<int16_t>(p.at(3));
  }
  // The filled record is captured by value, because the local one is gone by the time the lambda
  // runs.
  return [params](const StepInputs& in, StepOutputs& out) {
    V2 voltage{in.get<T>(1), in.get<T>(2)}, current{in.get<T>(3), in.get<T>(4)}, result;
    F(&result, &voltage, &current, in.get<T>(5), &params);
    out.set(1, result.first);
    out.set(2, result.second);
  };
}

// No parameter values are listed here, not even for the ripple and decoupling blocks. Their
// factories receive them as the Values argument and throw from at() if the list is too short:
// ripple needs one value, decoupling two in float and four in fixed point.
const std::vector<FeedbackCase>& transform_cases() {
  using V2_16 = OXLEN_Vector2_F16;
  using V2_32 = OXLEN_Vector2_F32;
  using V2_F = OXLEN_Vector2_FLT;
  using V3_16 = OXLEN_Vector3_F16;
  using V3_32 = OXLEN_Vector3_F32;
  using V3_F = OXLEN_Vector3_FLT;
  // Built on the first call and then shared, so the reference returned stays valid for the rest of
  // the run. Each entry pairs a block name with the function of the same format; an F16 name
  // beside an F32 function would still compile.
  static const std::vector<FeedbackCase> kCases = {
      {"VOSKA_Clark_SF_F16", {}, clark<V3_16, V2_16, VOSKA_Clark_F16>},
      {"VOSKA_Clark_SF_F32", {}, clark<V3_32, V2_32, VOSKA_Clark_F32>},
      {"VOSKA_Clark_SF_FLT", {}, clark<V3_F, V2_F, VOSKA_Clark_FLT>},
      {"VOSKA_ClarkInv_SF_F16", {}, clark_inverse<V2_16, V3_16, VOSKA_ClarkInv_F16>},
      {"VOSKA_ClarkInv_SF_F32", {}, clark_inverse<V2_32, V3_32, VOSKA_ClarkInv_F32>},
      {"VOSKA_ClarkInv_SF_FLT", {}, clark_inverse<V2_F, V3_F, VOSKA_ClarkInv_FLT>},
      {"VOSKA_Park_SF_F16", {}, rotation<V2_16, VOSKA_Park_F16>},
      {"VOSKA_Park_SF_F32", {}, rotation<V2_32, VOSKA_Park_F32>},
      {"VOSKA_Park_SF_FLT", {}, rotation<V2_F, VOSKA_Park_FLT>},
      {"VOSKA_ParkInv_SF_F16", {}, rotation<V2_16, VOSKA_ParkInv_F16>},
      {"VOSKA_ParkInv_SF_F32", {}, rotation<V2_32, VOSKA_ParkInv_F32>},
      {"VOSKA_ParkInv_SF_FLT", {}, rotation<V2_F, VOSKA_ParkInv_FLT>},
      {"VOSKA_SvmStd_SF_F16", {}, svm<V2_16, V3_16, uint16_t, VOSKA_SvmStd_F16>},
      {"VOSKA_SvmStd_SF_F32", {}, svm<V2_32, V3_32, uint32_t, VOSKA_SvmStd_F32>},
      {"VOSKA_SvmStd_SF_FLT", {}, svm<V2_F, V3_F, uint32_t, VOSKA_SvmStd_FLT>},
      {"VOSKA_ElimDcBusRip_SF_F16", {}, ripple<V2_16, VOSKA_ElimDcBusRipParams_F16, VOSKA_ElimDcBusRip_F16>},
      {"VOSKA_ElimDcBusRip_SF_F32", {}, ripple<V2_32, VOSKA_ElimDcBusRipParams_F32, VOSKA_ElimDcBusRip_F32>},
      {"VOSKA_ElimDcBusRip_SF_FLT", {}, ripple<V2_F, VOSKA_ElimDcBusRipParams_FLT, VOSKA_ElimDcBusRip_FLT>},
      {"VOSKA_DecouplingPMSM_SF_F16",
       {},
       decoupling<V2_16, VOSKA_DecouplingPMSMParams_F16, VOSKA_DecouplingPMSM_F16>},
      {"VOSKA_DecouplingPMSM_SF_F32",
       {},
       decoupling<V2_32, VOSKA_DecouplingPMSMParams_F32, VOSKA_DecouplingPMSM_F32>},
      {"VOSKA_DecouplingPMSM_SF_FLT",
       {},
       decoupling<V2_F, VOSKA_DecouplingPMSMParams_FLT, VOSKA_DecouplingPMSM_FLT>},
  };
  return kCases;
}

TEST(TransformBlocks, EachEqualsItsLibraryFunctionOnRandomInputs) {
  for (const FeedbackCase& c : transform_cases()) sftest::expect_feedback_equals_reference(c, 3000);
}

// Each list is in port order and holds SF_TYPE ids, so a position in it is the port or parameter
// number less one.
struct PortTypes {
  const char* block;
  std::vector<int> params, inputs, outputs;
};

TEST(TransformBlocks, PortAndParameterTypesFollowTheBlockTables) {
  // In the F16 decoupling block coefficients and shifts are all I16, so this table cannot reveal
  // two of them exchanged; the comparison with the library covers that. The F32 row, I32, I16,
  // I32, I16, does show the alternation.
  const PortTypes cases[] = {
      {"VOSKA_Clark_SF_F16", {}, {I16, I16, I16}, {I16, I16}},
      {"VOSKA_Clark_SF_F32", {}, {I32, I32, I32}, {I32, I32}},
      {"VOSKA_Clark_SF_FLT", {}, {SGL, SGL, SGL}, {SGL, SGL}},
      {"VOSKA_ClarkInv_SF_F16", {}, {I16, I16}, {I16, I16, I16}},
      {"VOSKA_ClarkInv_SF_F32", {}, {I32, I32}, {I32, I32, I32}},
      {"VOSKA_ClarkInv_SF_FLT", {}, {SGL, SGL}, {SGL, SGL, SGL}},
      {"VOSKA_Park_SF_F16", {}, {I16, I16, I16, I16}, {I16, I16}},
      {"VOSKA_Park_SF_F32", {}, {I32, I32, I32, I32}, {I32, I32}},
      {"VOSKA_Park_SF_FLT", {}, {SGL, SGL, SGL, SGL}, {SGL, SGL}},
      {"VOSKA_ParkInv_SF_F16", {}, {I16, I16, I16, I16}, {I16, I16}},
      {"VOSKA_ParkInv_SF_F32", {}, {I32, I32, I32, I32}, {I32, I32}},
      {"VOSKA_ParkInv_SF_FLT", {}, {SGL, SGL, SGL, SGL}, {SGL, SGL}},
      {"VOSKA_SvmStd_SF_F16", {}, {I16, I16}, {I16, I16, I16, U16}},
      {"VOSKA_SvmStd_SF_F32", {}, {I32, I32}, {I32, I32, I32, U32}},
      {"VOSKA_SvmStd_SF_FLT", {}, {SGL, SGL}, {SGL, SGL, SGL, U32}},
      {"VOSKA_ElimDcBusRip_SF_F16", {I16}, {I16, I16, I16}, {I16, I16}},
      {"VOSKA_ElimDcBusRip_SF_F32", {I32}, {I32, I32, I32}, {I32, I32}},
      {"VOSKA_ElimDcBusRip_SF_FLT", {SGL}, {SGL, SGL, SGL}, {SGL, SGL}},
      {"VOSKA_DecouplingPMSM_SF_F16", {I16, I16, I16, I16}, {I16, I16, I16, I16, I16}, {I16, I16}},
      {"VOSKA_DecouplingPMSM_SF_F32", {I32, I16, I32, I16}, {I32, I32, I32, I32, I32}, {I32, I32}},
      {"VOSKA_DecouplingPMSM_SF_FLT", {SGL, SGL}, {SGL, SGL, SGL, SGL, SGL}, {SGL, SGL}},
  };
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
}

// Full scale for the type: 1.0 in float, and in fixed point the largest integer, 32767 for F16,
// which is one step short of a true 1.0.
template <typename T>
T one() {
  if constexpr (kFloat<T>)
    return 1.0f;
  else
    return std::numeric_limits<T>::max();
}

// In3 carries the sine: with sine 0 and cosine 1 the frames coincide, and
// the same angle given the other way round turns the result by a quarter.
template <typename T>
void expect_sine_on_in3(const std::string& block) {
  // The two values differ in size and sign, so an exchanged or negated axis shows. For F16 they
  // are 32767 / 2 = 16383 and -(32767 / 4) = -8191. Both arms compile for each T; T(0.5) would be
  // 0 in an integer type, but that arm is not the one chosen there.
  const T alpha = kFloat<T> ? T(0.5) : T(one<T>() / 2), beta = kFloat<T> ? T(-0.25) : T(-(one<T>() / 4));
  for (int width : {64, 32}) {
    auto loaded = sftest::compiled_block(block, width);
    ASSERT_TRUE(loaded);
    sfhost::BlockHost& host = loaded->host;
    host.set_input<T>(0, alpha);
    host.set_input<T>(1, beta);
    host.set_input<T>(2, T(0));
    host.set_input<T>(3, one<T>());
    ASSERT_TRUE(host.step().ok);
    // Dividing by full scale lets one tolerance serve all formats. Exact equality cannot be asked
    // in fixed point, where the cosine is slightly below 1: 16383 * 32767 / 32768 is about
    // 16382.5. For F16 the tolerance of 1e-4 amounts to some three counts.
    double scale = kFloat<T> ? 1.0 : static_cast<double>(one<T>());
    EXPECT_NEAR(host.output_value<T>(0) / scale, alpha / scale, 1e-4) << block;
    EXPECT_NEAR(host.output_value<T>(1) / scale, beta / scale, 1e-4) << block;
    // Kept before the second step, which overwrites the output.
    T straight_d = host.output_value<T>(0);
    host.set_input<T>(2, one<T>());
    host.set_input<T>(3, T(0));
    ASSERT_TRUE(host.step().ok);
    EXPECT_NE(host.output_value<T>(0), straight_d) << block << ": In3 and In4 swapped give the same d";
    // With sine 1 and cosine 0 the forward transform gives beta on its first output and the
    // inverse gives minus beta. Comparing magnitudes lets the same check serve both directions.
    EXPECT_NEAR(std::abs(host.output_value<T>(0) / scale), std::abs(beta / scale), 1e-4) << block;
  }
}

TEST(TransformBlocks, ParkBlocksTakeTheSineOnIn3) {
  expect_sine_on_in3<F16>("VOSKA_Park_SF_F16");
  expect_sine_on_in3<F32>("VOSKA_Park_SF_F32");
  expect_sine_on_in3<FLT>("VOSKA_Park_SF_FLT");
  expect_sine_on_in3<F16>("VOSKA_ParkInv_SF_F16");
  expect_sine_on_in3<F32>("VOSKA_ParkInv_SF_F32");
  expect_sine_on_in3<FLT>("VOSKA_ParkInv_SF_FLT");
}

// The library's record holds the bus voltage first; a block that filled it
// in the order of its ports would divide by the modulation index.
template <typename T, typename V2, typename P, void (*F)(V2*, const V2*, const P*)>
void expect_ripple_fields_by_name(const std::string& block, T modIndex, T busVoltage, T alpha) {
  std::vector<int> widths = sftest::block_widths(block);
  // Without a width the loop below would not run and the test would pass having checked nothing.
  ASSERT_FALSE(widths.empty()) << block;
  V2 voltage{alpha, alpha}, by_name, by_position;
  P params;
  params.modIndex = modIndex;
  params.dcBusVoltage = busVoltage;
  F(&by_name, &voltage, &params);
  // The same numbers with the two fields exchanged give the result that a block wired by position
  // would produce.
  params.modIndex = busVoltage;
  params.dcBusVoltage = modIndex;
  F(&by_position, &voltage, &params);
  // Guards the choice of inputs: if both orders gave the same first output, the comparisons below
  // could not detect a wrong wiring.
  ASSERT_NE(by_name.first, by_position.first) << "the case does not tell the two orders apart";
  for (int width : widths) {
    // The modulation index goes in as a parameter at compile time, the bus voltage through the
    // third input port at each step.
    auto loaded = sftest::compiled_block(block, width, {sfhost::scalar(static_cast<double>(modIndex))});
    ASSERT_TRUE(loaded);
    loaded->host.set_input<T>(0, alpha);
    loaded->host.set_input<T>(1, alpha);
    loaded->host.set_input<T>(2, busVoltage);
    ASSERT_TRUE(loaded->host.step().ok);
    EXPECT_EQ(loaded->host.output_value<T>(0), by_name.first) << block << " w" << width;
    EXPECT_EQ(loaded->host.output_value<T>(1), by_name.second) << block << " w" << width;
  }
}

TEST(TransformBlocks, RippleEliminationFillsTheLibrarysRecordByName) {
  // Relative to full scale the three sets are nearly alike: index 0.5, bus voltage about 0.9,
  // input about 0.1. For F16 that is 16384, 29000 and 3000 out of 32768. Index and bus voltage
  // must differ, or exchanging them would change nothing.
  expect_ripple_fields_by_name<F16, OXLEN_Vector2_F16, VOSKA_ElimDcBusRipParams_F16, VOSKA_ElimDcBusRip_F16>(
      "VOSKA_ElimDcBusRip_SF_F16", 16384, 29000, 3000);
  expect_ripple_fields_by_name<F32, OXLEN_Vector2_F32, VOSKA_ElimDcBusRipParams_F32, VOSKA_ElimDcBusRip_F32>(
      "VOSKA_ElimDcBusRip_SF_F32", 1073741824, 1900000000, 200000000);
  expect_ripple_fields_by_name<FLT, OXLEN_Vector2_FLT, VOSKA_ElimDcBusRipParams_FLT, VOSKA_ElimDcBusRip_FLT>(
      "VOSKA_ElimDcBusRip_SF_FLT", 0.5f, 0.9f, 0.1f);
}

// P1 is the d-axis coefficient in the fractional blocks and the q-axis one
// in the float block: changing it moves only that axis' output.
TEST(TransformBlocks, TheFirstDecouplingParameterActsOnItsFormatsAxis) {
  // The changed list cuts P1 to a quarter, 16384 to 4096 for F16, and leaves the rest alone. The
  // axes are cross-coupled: lq multiplies the q current and enters the d voltage, so P1 moves
  // output 0 in fixed point, while ld in the float block moves output 1.
  struct Case {
    const char* block;
    Values params, changed;
    int moved;  // the output port, from 0, that P1 moves
  } cases[] = {
      {"VOSKA_DecouplingPMSM_SF_F16", {16384, 0, 16384, 0}, {4096, 0, 16384, 0}, 0},
      {"VOSKA_DecouplingPMSM_SF_F32", {1073741824, 0, 1073741824, 0}, {268435456, 0, 1073741824, 0}, 0},
      {"VOSKA_DecouplingPMSM_SF_FLT", {0.5, 0.5}, {0.125, 0.5}, 1},
  };
  for (const Case& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      // Raw bytes are compared, so the same code handles 2-byte and 4-byte ports.
      std::vector<std::vector<unsigned char>> outputs[2];
      // Parameters are given when the block is compiled, so each run loads it afresh with its own
      // list.
      for (int run = 0; run < 2; ++run) {
        std::vector<sfhost::Matrix> values;
        for (double value : run == 0 ? c.params : c.changed) values.push_back(sfhost::scalar(value));
        auto loaded = sftest::compiled_block(c.block, width, values);
        ASSERT_TRUE(loaded);
        // Voltages 0, currents and speed at half scale: both terms are non-zero.
        for (int port = 0; port < 5; ++port) {
          auto& bytes = loaded->host.input(port);
          std::fill(bytes.begin(), bytes.end(), 0);
          if (port < 2) continue;
          // F32 and FLT ports are both 4 bytes wide, so the size cannot tell them apart and the
          // name's suffix decides. Half scale is 0.5f, 1 << 30 or 1 << 14.
          if (bytes.size() == 4 && std::string(c.block).ends_with("FLT"))
            loaded->host.set_input<float>(port, 0.5f);
          else if (bytes.size() == 4)
            loaded->host.set_input<int32_t>(port, 1 << 30);
          else
            loaded->host.set_input<int16_t>(port, 1 << 14);
        }
        ASSERT_TRUE(loaded->host.step().ok);
        outputs[run] = {loaded->host.output(0), loaded->host.output(1)};
      }
      EXPECT_NE(outputs[0][c.moved], outputs[1][c.moved]) << c.block << " w" << width;
      // The other output must stay the same: a parameter that moved both axes would satisfy the
      // check above alone. 1 - moved turns 0 into 1 and 1 into 0.
      EXPECT_EQ(outputs[0][1 - c.moved], outputs[1][1 - c.moved]) << c.block << " w" << width;
    }
  }
}

}  // namespace
