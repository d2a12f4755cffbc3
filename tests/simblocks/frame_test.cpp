// The frame as the host sees it: what every block declares, the parameter
// checks and their refusals, the refused setters, the reserved wrapper name
// in code generation, run-time parameters, and the entry point's own errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "kv/testing/temp_dir.h"
#include "mex_standin.h"
#include "mx_standin.h"

namespace {

using sfhost::Matrix;
using sfhost::Op;

// This block takes three dialog parameters in a fixed order, scalar, vector, scalar, and registers
// them at run time as p1 (int16), p2 (int32) and p3 (uint16). A parameter list for it needs a
// value of matching shape in each place.
constexpr const char* kParamsBlock = "SFTEST_Params_SF_F16";

// A list that passes the checks, with the vector in second place. Tests that refuse or leave out a
// host operation start from it, so that a failure can't come from the values.
std::vector<Matrix> good_params() { return {sfhost::scalar(1), sfhost::row({2, 3, 4}), sfhost::scalar(5)}; }

// Matches from the start of a trace line, so a caller can give the operation alone or add leading
// arguments, as in "check_param_attributes P3". An empty prefix matches whatever line comes first,
// so callers must not pass one to mean "nothing".
bool traced(const sfhost::BlockHost& host, const std::string& prefix) {
  return std::any_of(host.trace().begin(), host.trace().end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST(Frame, ABlockWithoutParametersDeclaresTheFrameSettings) {
  sftest::LoadedBlock block(sftest::plugin_path("TELVO_SinCos_SF_F32", 64));
  // Declarations are filled in by the pass, so they mean nothing before compile() has succeeded.
  ASSERT_TRUE(block.host.compile().ok);
  const sfhost::Declarations& d = block.host.declarations();
  // With no methods declared, compile() skips the work-widths call. That is why the run-time
  // parameter count checked at the end of this test is still at -1.
  EXPECT_EQ(d.methods, 0u);
  EXPECT_EQ(d.expected_params, 0);
  EXPECT_TRUE(d.not_tunable.empty());
  EXPECT_EQ(d.pwork, 0);
  EXPECT_EQ(d.dwork, 0);
  ASSERT_EQ(d.inputs.size(), 1u);
  const sfhost::PortDecl& in = d.inputs[0];
  EXPECT_EQ(in.type_id, SF_TYPE_INT32);
  EXPECT_EQ(in.width, 1);
  EXPECT_EQ(in.complexity, SF_REAL);
  EXPECT_TRUE(in.direct_feedthrough && in.required_contiguous && in.overwritable && in.accepts_expression);
  EXPECT_EQ(in.optimisation, SF_OPTIM_REUSABLE | SF_OPTIM_LOCAL);
  ASSERT_EQ(d.outputs.size(), 2u);
  for (const sfhost::PortDecl& out : d.outputs) {
    EXPECT_EQ(out.complexity, SF_REAL);
    EXPECT_FALSE(out.is_expression);
    EXPECT_EQ(out.optimisation, SF_OPTIM_REUSABLE | SF_OPTIM_LOCAL);
  }
  EXPECT_TRUE(d.reserved.empty()) << "no code generation in normal mode";
  EXPECT_EQ(d.normal_mode_model_reference, 1);
  EXPECT_EQ(d.sample_time_count, 1);
  EXPECT_EQ(d.period, -1.0);
  EXPECT_EQ(d.offset, 1.0);
  EXPECT_TRUE(d.default_inheritance);
  // The option word is compared as a whole, so one added or dropped bit fails the test.
  EXPECT_EQ(d.options, 0x22081022u);
  EXPECT_EQ(d.version, "8.3");
  EXPECT_EQ(d.runtime_param_count, -1);
}

// Follows the parameters through a full compile: the sizes callback checks them and marks them,
// then the work-widths callback, requested through the declared methods, registers the run-time
// copies.
TEST(Frame, ABlockWithParametersChecksThemMarksThemAndRegistersRuntimeParameters) {
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params(good_params());
  sfhost::Outcome outcome = block.host.compile();
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const sfhost::Declarations& d = block.host.declarations();
  EXPECT_EQ(d.methods, static_cast<uint32_t>(SF_METHOD_CHECK_PARAMETERS | SF_METHOD_SET_WORK_WIDTHS));
  EXPECT_EQ(d.not_tunable, (std::set<int>{0, 1, 2}));
  // Checking stops at the first bad parameter, so a trace line for P3 also shows that P1 and P2
  // were accepted.
  EXPECT_TRUE(traced(block.host, "check_param_attributes P3"));
  ASSERT_EQ(d.runtime.size(), 3u);
  const char* names[] = {"p1", "p2", "p3"};
  const int types[] = {SF_TYPE_INT16, SF_TYPE_INT32, SF_TYPE_UINT16};
  // Run-time slot k must come from dialog parameter k. A swapped pair would still register three
  // entries, but would feed the wrong value, converted to the wrong type, to the step.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(d.runtime[k].name, names[k]);
    EXPECT_EQ(d.runtime[k].dialog_index, k);
    EXPECT_EQ(d.runtime[k].type_id, types[k]);
  }
  // The vector input is read in place: neither shared with an output nor an expression.
  ASSERT_EQ(d.inputs.size(), 2u);
  EXPECT_EQ(d.inputs[1].width, 4);
  EXPECT_FALSE(d.inputs[1].overwritable);
  EXPECT_FALSE(d.inputs[1].accepts_expression);
  EXPECT_TRUE(d.inputs[1].required_contiguous);
  EXPECT_EQ(d.outputs[1].width, 4);
}

// One parameter list and the result expected from it. An empty error means that the pass must
// succeed, and the last field is then not looked at.
struct RefusalCase {
  const char* name;
  std::vector<Matrix> params;
  // True runs sizes_pass(), in which the block sees the sizes-only mode; false runs compile() in
  // normal mode. The same list can pass one and fail the other, as the empty scalar does.
  bool sizes_only;
  // Compared as a substring, so a case may give just the telling part of a longer host message.
  const char* error;      // what the pass reports ("" when it passes)
  const char* unchecked;  // a check that must not have run, or ""
};

class FrameRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Runs one list through the chosen pass and checks both the message and how far the block got. The
// declared ports show whether the sizes callback went past its checks, and the trace shows which
// parameter it stopped at.
TEST_P(FrameRefusals, TheFirstBadParameterStopsTheBlock) {
  const RefusalCase& c = GetParam();
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params(c.params);
  sfhost::Outcome outcome = c.sizes_only ? block.host.sizes_pass() : block.host.compile();
  const sfhost::Declarations& d = block.host.declarations();
  // This must hold for refused lists too: the host compares this count with the number given, so a
  // block that gave up before declaring it would get a misleading message.
  EXPECT_EQ(d.expected_params, 3) << "the expected count is always declared";
  // Accepted lists finish here, since the expectations below describe a block that stopped before
  // declaring its ports.
  if (std::string(c.error).empty()) {
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(d.inputs_declared);
    return;
  }
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
  EXPECT_FALSE(d.inputs_declared) << "a refused block declares no ports";
  // Parameters are marked as not tunable after the checks have passed, so a refusal leaves the set
  // empty.
  EXPECT_TRUE(d.not_tunable.empty());
  // An empty prefix would match the first trace line and fail the expectation below, so cases with
  // nothing further to rule out stop here.
  if (std::string(c.unchecked).empty()) return;
  EXPECT_FALSE(traced(block.host, c.unchecked)) << "checking went on after the first bad parameter";
}

// The cases cover the count, the vector's shape, then size and complexity. A wrong count is
// reported by the host after the callback returns, with no attribute check in the trace. The
// vector's shape is tested in the sizes pass as well, whereas an empty scalar is tolerated there.
// The expected size of P2 is taken from the value itself: a complex 1 by 2 vector is told that a
// real 1 by 2 value was expected, so past the shape test it can fail on complexity but not on
// length.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRefusals,
    ::testing::Values(
        RefusalCase{"OneTooFew",
                    {sfhost::scalar(1), sfhost::row({2})},
                    false,
                    "expects 3 dialog parameters, 2 given",
                    "check_param_attributes"},
        RefusalCase{"OneTooMany",
                    {sfhost::scalar(1), sfhost::row({2}), sfhost::scalar(3), sfhost::scalar(4)},
                    false,
                    "expects 3 dialog parameters, 4 given",
                    "check_param_attributes"},
        RefusalCase{"OneTooFewInTheSizesPass",
                    {sfhost::scalar(1), sfhost::row({2})},
                    true,
                    "expects 3 dialog parameters, 2 given",
                    "check_param_attributes"},
        RefusalCase{"EmptyScalarInTheSizesPass",
                    {sfhost::empty(), sfhost::row({2}), sfhost::scalar(3)},
                    true,
                    "",
                    ""},
        RefusalCase{"EmptyScalarInTheFullPass",
                    {sfhost::empty(), sfhost::row({2}), sfhost::scalar(3)},
                    false,
                    "P1: expected a real 1 by 1 value, got a real 0 by 0 value",
                    "check_param_attributes P2"},
        RefusalCase{"MatrixAsTheVector",
                    {sfhost::scalar(1), sfhost::matrix(3, 3, 1), sfhost::scalar(3)},
                    false,
                    "Parameter 2 must be a vector",
                    "check_param_attributes P3"},
        RefusalCase{"MatrixAsTheVectorInTheSizesPass",
                    {sfhost::scalar(1), sfhost::matrix(3, 3, 1), sfhost::scalar(3)},
                    true,
                    "Parameter 2 must be a vector",
                    "check_param_attributes P3"},
        RefusalCase{
            "RowOf16", {sfhost::scalar(1), sfhost::matrix(1, 16, 1), sfhost::scalar(3)}, false, "", ""},
        RefusalCase{
            "ColumnOf16", {sfhost::scalar(1), sfhost::matrix(16, 1, 1), sfhost::scalar(3)}, false, "", ""},
        RefusalCase{
            "ScalarAsTheVector", {sfhost::scalar(1), sfhost::scalar(2), sfhost::scalar(3)}, false, "", ""},
        RefusalCase{"RowAsAScalar",
                    {sfhost::row({1, 2}), sfhost::row({2}), sfhost::scalar(3)},
                    false,
                    "P1: expected a real 1 by 1 value, got a real 1 by 2 value",
                    "check_param_attributes P2"},
        RefusalCase{"ComplexScalar",
                    {Matrix{1, 1, {1}, true}, sfhost::row({2}), sfhost::scalar(3)},
                    false,
                    "got a complex 1 by 1 value",
                    "check_param_attributes P2"},
        RefusalCase{"ComplexVector",
                    {sfhost::scalar(1), Matrix{1, 2, {1, 2}, true}, sfhost::scalar(3)},
                    false,
                    "P2: expected a real 1 by 2 value, got a complex 1 by 2 value",
                    "check_param_attributes P3"},
        RefusalCase{"BadLastParameter",
                    {sfhost::scalar(1), sfhost::row({2}), sfhost::column({3, 4})},
                    false,
                    "P3: expected a real 1 by 1 value, got a real 2 by 1 value",
                    ""}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// An empty vector passes the shape test and the attribute check, and has no
// element for the run-time parameter: the host refuses to run the block.
TEST(Frame, AnEmptyVectorPassesTheBlocksChecks) {
  // The failure comes late: the block's callbacks succeed and declare the ports, then
  // convert_runtime_params() finds no element to convert for p2.
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params({sfhost::scalar(1), sfhost::empty(), sfhost::scalar(3)});
  sfhost::Outcome outcome = block.host.compile();
  EXPECT_TRUE(traced(block.host, "check_param_attributes P3"));
  EXPECT_TRUE(block.host.declarations().inputs_declared);
  EXPECT_EQ(outcome.error, "Run-time parameter p2 has no value");
  // The failed compile left the host without its compiled state, so step() refuses before it calls
  // the block.
  EXPECT_FALSE(block.host.step().ok);
}

// The simulator checks changed dialog values outside a simulation with the
// check callback alone.
TEST(Frame, TheCheckCallbackRunsOnItsOwnForChangedValues) {
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params(good_params());
  // The block is compiled once with good values. The calls below then go straight to the check
  // callback, without a pass that would reset the declarations and the error.
  ASSERT_TRUE(block.host.compile().ok);
  EXPECT_EQ(block.host.call(SF_CALL_CHECK_PARAMETERS), std::nullopt);
  EXPECT_FALSE(block.host.error_status());
  // Replacing the values doesn't clear the host's error or recompile, so what error_status()
  // reports next comes from the check call below.
  block.host.set_params({sfhost::scalar(1), sfhost::matrix(2, 2, 0), sfhost::scalar(3)});
  // A refused value is no error of the entry point. The call itself returns normally, and the
  // refusal is read from the block's error status instead.
  EXPECT_EQ(block.host.call(SF_CALL_CHECK_PARAMETERS), std::nullopt);
  EXPECT_EQ(block.host.error_status(), "Parameter 2 must be a vector");
}

// One host operation that fails or is missing, and the point in the trace where the block must
// have stopped.
struct SetterCase {
  const char* name;
  Op op;
  // True nulls the operation's entry in the table, so the block can't call it and no trace line
  // appears. False keeps the entry but makes it return 0 after it has been traced.
  bool leave_out;  // unavailable rather than refusing
  SfSimMode mode;
  // A prefix of the last matching trace line. For a refused operation it is the operation itself,
  // for a missing one it is the call made just before it.
  const char* last_call;     // the callback's last host call
  const char* never_called;  // a later declaration that must be missing
};

class FrameSetters : public ::testing::TestWithParam<SetterCase> {};

// Breaks one operation, compiles, and checks that the callback ended right there instead of
// carrying on with later declarations.
TEST_P(FrameSetters, ARefusedSetterEndsItsCallback) {
  const SetterCase& c = GetParam();
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params(good_params());
  // The target matters to the code generation case. In normal mode the block registers no wrapper
  // name even with this target set.
  block.host.set_mode(c.mode, SF_TARGET_CODE);
  if (c.leave_out)
    block.host.leave_out(c.op);
  else
    block.host.refuse(c.op);
  // The host can detect the early end without a message from the block: the sample time count was
  // not declared, or the number of run-time parameters differs from the three expected.
  EXPECT_FALSE(block.host.compile().ok);
  EXPECT_FALSE(traced(block.host, c.never_called));
  const auto& trace = block.host.trace();
  // Searches backwards for the last declaration or check and skips type look-ups, which are traced
  // as "data_type_id". Since "set_error" also starts with "set_", an error reported by the block
  // after the refusal would be found first and fail the comparison below.
  auto last = std::find_if(trace.rbegin(), trace.rend(), [&](const std::string& line) {
    return line.rfind("set_", 0) == 0 || line.rfind("register_", 0) == 0 || line.rfind("check_", 0) == 0;
  });
  ASSERT_NE(last, trace.rend());
  EXPECT_EQ(last->rfind(c.last_call, 0), 0u) << *last;
}

// The missing identifier operation is tried in external mode, where the wrapper name is registered
// as well; its last trace line is a property of port 1 in direction 1. The missing run-time count
// ends the work-widths callback before its first declaration, so the last line there belongs to
// the sample-times callback.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSetters,
    ::testing::Values(SetterCase{"DataWork", Op::dwork_count, false, SF_MODE_NORMAL, "set_num_dwork",
                                 "set_num_input_ports"},
                      SetterCase{"InputPorts", Op::input_port_count, false, SF_MODE_NORMAL,
                                 "set_num_input_ports", "set_port_property"},
                      SetterCase{"OutputPorts", Op::output_port_count, false, SF_MODE_NORMAL,
                                 "set_num_output_ports", "set_num_sample_times"},
                      SetterCase{"ReservedIdentifier", Op::reserved_identifier, false,
                                 SF_MODE_CODE_GENERATION, "register_reserved_identifier",
                                 "set_num_sample_times"},
                      SetterCase{"ReservedIdentifierMissing", Op::reserved_identifier, true, SF_MODE_EXTERNAL,
                                 "set_port_property 1 1", "set_num_sample_times"},
                      SetterCase{"RuntimeParameterCount", Op::runtime_param_count, false, SF_MODE_NORMAL,
                                 "set_num_runtime_params", "register_runtime_param"},
                      SetterCase{"RuntimeParameterCountMissing", Op::runtime_param_count, true,
                                 SF_MODE_NORMAL, "set_model_reference_default_inheritance",
                                 "register_runtime_param"}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

// The block goes on without the look-up and registers its parameters with type -10. The host then
// turns them down in convert_runtime_params(), because that type has no size.
TEST(Frame, WithoutATypeLookUpTheRuntimeParametersGetTheInvalidType) {
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params(good_params());
  block.host.leave_out(Op::type_lookup);
  sfhost::Outcome outcome = block.host.compile();
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("invalid data type"), std::string::npos) << outcome.error;
  // The entries can still be inspected after the failure: conversion stops at the first bad one
  // but removes none.
  ASSERT_EQ(block.host.declarations().runtime.size(), 3u);
  for (const sfhost::RuntimeParam& param : block.host.declarations().runtime) EXPECT_EQ(param.type_id, -10);
}

// Without the attribute check the block checks only the vector's shape.
TEST(Frame, WithoutTheAttributeCheckTheBlockStopsCheckingAtTheFirstParameter) {
  // P1 is good and P2 is a 3 by 3 matrix that would normally be refused. The pass succeeds because
  // the missing operation ends the parameter checks at P1, before the shape test of P2, without
  // counting as a refusal.
  sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
  block.host.set_params({sfhost::scalar(1), sfhost::matrix(3, 3, 0), sfhost::scalar(3)});
  block.host.leave_out(Op::attribute_check);
  EXPECT_TRUE(block.host.sizes_pass().ok) << "the matrix behind P1 is not reached";
  EXPECT_TRUE(block.host.declarations().inputs_declared);
}

// One combination of mode and target, and whether the wrapper name must be registered for it.
struct CodegenCase {
  SfSimMode mode;
  SfCodegenTarget target;
  bool registers;
};

TEST(Frame, TheWrapperNameIsReservedWhenCodeIsGenerated) {
  // Code generation mode needs a target other than none, and a target on its own is not enough in
  // normal mode. External mode registers the name even without a target.
  const CodegenCase cases[] = {
      {SF_MODE_NORMAL, SF_TARGET_NONE, false},
      {SF_MODE_NORMAL, SF_TARGET_CODE, false},
      {SF_MODE_CODE_GENERATION, SF_TARGET_NONE, false},
      {SF_MODE_CODE_GENERATION, SF_TARGET_CODE, true},
      {SF_MODE_CODE_GENERATION, SF_TARGET_MODEL_REFERENCE_SIM, true},
      {SF_MODE_CODE_GENERATION, SF_TARGET_MODEL_REFERENCE_CODE, true},
      {SF_MODE_EXTERNAL, SF_TARGET_NONE, true},
  };
  for (const CodegenCase& c : cases) {
    // A new library and host for each case keep a registration from one mode out of the next.
    sfhost::PluginLibrary plugin(sftest::plugin_path("VOSKA_Park_SF_FLT", 32));
    sfhost::BlockHost host(plugin.entry(), plugin.base_name(), "motor/park");
    host.set_mode(c.mode, c.target);
    ASSERT_TRUE(host.compile().ok);
    const auto& reserved = host.declarations().reserved;
    // The size is asserted before the entry is read, and the mode and target are printed because
    // the loop gives its cases no names.
    ASSERT_EQ(reserved.size(), c.registers ? 1u : 0u) << c.mode << " " << c.target;
    if (!c.registers) continue;
    // The name follows from the block's: the "_SF_" in VOSKA_Park_SF_FLT becomes "_w_".
    EXPECT_EQ(reserved[0].name, "VOSKA_Park_w_FLT");
    // The path is the host's third constructor argument, handed to the block through the record
    // and returned in the registration.
    EXPECT_EQ(reserved[0].block_path, "motor/park");
    EXPECT_FALSE(reserved[0].is_calibration);
    EXPECT_FALSE(reserved[0].is_data_type);
  }
}

// Follows dialog values from double to the typed run-time copy and into the wrapper's sum. In the
// first case 2.5 becomes 3, 1.4 becomes 1 and 3 stays, so with an input of 10 the sum is 17.
TEST(Frame, DialogValuesReachTheStepRoundedAndSaturatedInTheirTypes) {
  struct Case {
    double p1, p2, p3;
    int64_t sum;  // In1 = 10
  } cases[] = {
      {2.5, 1.4, 3, 10 + 3 + 1 + 3},  // halves away from zero
      {-2.5, -1.5, 0, 10 - 3 - 2 + 0},
      {1e6, 2.0e10, -4, INT64_C(10) + 32767 + 2147483647 + 0},  // wraps in the wrapper's int32 sum
      {-1e6, -2.0e10, 70000, INT64_C(10) - 32768 - 2147483647 - 1 + 65535},
  };
  for (const Case& c : cases) {
    sftest::LoadedBlock block(sftest::test_block_path(kParamsBlock));
    // The second element, 99, must not show up in the sum: the first element of the vector is the
    // one that counts.
    block.host.set_params({sfhost::scalar(c.p1), sfhost::row({c.p2, 99}), sfhost::scalar(c.p3)});
    ASSERT_TRUE(block.host.compile().ok);
    block.host.set_input<int16_t>(0, 10);
    for (int k = 0; k < 4; ++k) block.host.set_input<int32_t>(1, 100 * k - 7, k);
    ASSERT_TRUE(block.host.step().ok);
    // The expected sum is held in 64 bits and reduced through uint32_t, which wraps it modulo 2 to
    // the power 32 just as the output does.
    EXPECT_EQ(block.host.output_value<int32_t>(0), static_cast<int32_t>(static_cast<uint32_t>(c.sum)))
        << c.p1 << " " << c.p2 << " " << c.p3;
    // The second output repeats the vector input, here -7, 93, 193 and 293. step() overwrites the
    // output buffers beforehand, so an element left unwritten would not match.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(block.host.output_value<int32_t>(1, k), 100 * k - 7);
  }
}

// These calls reach the entry point, which answers with an error text led by the block's name.
// compile() never makes the last two named calls here, because this block declares no methods.
TEST(Frame, CallsNoBlockImplementsGetTheEntryPointsErrors) {
  sfhost::PluginLibrary plugin(sftest::plugin_path("TELVO_Sin_SF_F16", 64));
  sfhost::BlockHost host(plugin.entry(), plugin.base_name());
  ASSERT_TRUE(host.compile().ok);
  struct Case {
    int call;
    const char* message;
  } cases[] = {
      {SF_CALL_SET_INPUT_PORT_WIDTH, "input port width propagation is not implemented"},
      {SF_CALL_SET_OUTPUT_PORT_DATA_TYPE, "output port data type propagation is not implemented"},
      {SF_CALL_SET_INPUT_PORT_COMPLEXITY, "input port complexity propagation is not implemented"},
      {SF_CALL_SET_OUTPUT_PORT_SAMPLE_TIME, "output port sample time propagation is not implemented"},
      {SF_CALL_ZERO_CROSSINGS, "zero crossings are not implemented"},
      {SF_CALL_TIME_OF_NEXT_VAR_HIT, "a variable sample time is not implemented"},
      {SF_CALL_GET_SIM_STATE, "the simulation state is not implemented"},
      {SF_CALL_CHECK_PARAMETERS, "the block has no dialog parameters to check"},
      {SF_CALL_SET_WORK_WIDTHS, "the block has no run-time parameters"},
      {99, "unknown call"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host.call(c.call), std::string("TELVO_Sin_SF_F16: ") + c.message) << c.call;
  // Terminate is accepted without an error even though the block has nothing to declare for it.
  EXPECT_EQ(host.call(SF_CALL_TERMINATE), std::nullopt);
}

TEST(Frame, APluginRenamedAwayFromItsBlockRefusesToStart) {
  kv::testing::TempDir dir;
  // The copy keeps the block compiled for F16 but gives its file the F32 name. The host takes the
  // base name from the path and passes it on in the record, so the two names disagree.
  std::string renamed = dir.path() + "/TELVO_Sin_SF_F32.mexa64";
  std::filesystem::copy_file(sftest::plugin_path("TELVO_Sin_SF_F16", 64), renamed);
  // The library is declared after the temporary directory and so is destroyed before it.
  sfhost::PluginLibrary plugin(renamed);
  sfhost::BlockHost host(plugin.entry(), plugin.base_name());
  sfhost::Outcome outcome = host.compile();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error,
            "TELVO_Sin_SF_F16: the S-function name does not match the file name TELVO_Sin_SF_F32");
  // The name is compared before the first traced operation, so a misnamed plug-in leaves no
  // partial declarations.
  EXPECT_TRUE(host.trace().empty()) << "nothing is declared";
}

// The entry point checks its arguments before it touches a record.
TEST(Frame, TheEntryPointRefusesCallsThatCarryNoUsableRecord) {
  // Calls the entry point directly, since BlockHost::call() would build a valid record address and
  // never reach these refusals.
  sfhost::PluginLibrary plugin(sftest::plugin_path("TELVO_Sin_SF_F16", 64));
  SfRecord wrong_version{};
  wrong_version.version = SF_RECORD_VERSION + 1;
  // The size is right, so the version alone makes this record unacceptable. Its operation table is
  // null, which means that the refusal must come before the first host call.
  wrong_version.size = sizeof(SfRecord);
  // The address travels as two doubles, low 32 bits first. Each half fits a double exactly.
  uint64_t address = reinterpret_cast<uintptr_t>(&wrong_version);
  struct Case {
    int rows, columns;
    std::vector<double> record;
    const char* message;
  } cases[] = {
      {1,
       2,
       {static_cast<double>(address & 0xFFFFFFFFu), static_cast<double>(address >> 32)},
       "the block record is of another version or size"},
      {1, 2, {0, 0}, "the block record is of another version or size"},
      {1, 2, {0.5, 0}, "the block record is of another version or size"},
      {1, 2, {-1, 0}, "the block record is of another version or size"},
      {1, 1, {1}, "expects a call number and a block record"},
  };
  for (const Case& c : cases) {
    mxArray* call = mxCreateDoubleMatrix_700(1, 1, mxREAL);
    mxArray* record = mxCreateDoubleMatrix_700(c.rows, c.columns, mxREAL);
    mxGetPr(call)[0] = SF_CALL_INITIALIZE_SIZES;
    // The list must hold rows times columns values, or the copy would run past the array or leave
    // part of it at zero.
    std::copy(c.record.begin(), c.record.end(), mxGetPr(record));
    const mxArray* args[2] = {call, record};
    // The error is kept between calls, so it is cleared to make sure that the text read below
    // belongs to this call.
    kvmex_clear_error();
    plugin.entry()(0, nullptr, 2, args);
    ASSERT_NE(kvmex_error(), nullptr);
    EXPECT_EQ(std::string(kvmex_error()), std::string("TELVO_Sin_SF_F16: ") + c.message);
    kvmex_clear_error();
    // The same arrays with an argument count of one: the count must be refused before the second
    // argument is read.
    plugin.entry()(0, nullptr, 1, args);
    ASSERT_NE(kvmex_error(), nullptr);
    EXPECT_EQ(std::string(kvmex_error()), "TELVO_Sin_SF_F16: expects a call number and a block record");
    mxDestroyArray(call);
    mxDestroyArray(record);
  }
}

}  // namespace
