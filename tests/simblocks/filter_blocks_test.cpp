// The digital filter blocks: FIR, first- and second-order IIR and moving
// average. The state fed back through the ports against the library's
// filter on one structure (the FIR against its own 256-sample history), the
// FIR's orders from 0 to 255, its refused parameters and clamped index, and
// the cases the block set calls out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "block_test_support.h"
#include "feedback_harness.h"
#include "plan_params.h"
#include "reference_helpers.h"
#include "runda_filterfir.h"
#include "runda_filteriir1.h"
#include "runda_filteriir2.h"
#include "runda_filterma.h"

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
// Elements in the FIR's history ports. A filter of order n uses n + 1 of them, so order 255 fills
// the ports exactly.
constexpr int kHistory = 256;

// The IIR and MA structures' history ports hold 32 bits in F16.
template <typename P, typename T, T (*F)(T, P*)>
Reference iir1(const Values& p) {
  // The structure is shared because std::function copies the lambda it holds; all copies then work
  // on one structure. Fields not set below start at zero. The dialog values are cast to the sample
  // type without scaling, so a fixed-point coefficient is given as its raw integer.
  auto s = std::make_shared<P>();
  s->b0 = static_cast<T>(p[0]);
  s->b1 = static_cast<T>(p[1]);
  s->a1 = static_cast<T>(p[2]);
  return [s](const StepInputs& in, StepOutputs& out) {
    // The histories come from the ports at every step, so a wrong value fed back also reaches the
    // reference. decltype picks the field's own width: in F16, x1 is read as 16 bits and y1 as 32.
    s->x1 = in.get<decltype(P::x1)>(2);
    s->y1 = in.get<decltype(P::y1)>(3);
    // The call updates the histories through the pointer, so they are written to the outputs after
    // it.
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->x1);
    out.set(3, s->y1);
  };
}

// Same scheme as iir1 with two samples of each history. Ports 2 to 5 carry x1, x2, y1, y2 in that
// order on both sides, and the dialog values are b0, b1, b2, a1, a2. Changing either order here
// means changing the pairs or tables below with it.
template <typename P, typename T, T (*F)(T, P*)>
Reference iir2(const Values& p) {
  auto s = std::make_shared<P>();
  s->b0 = static_cast<T>(p[0]);
  s->b1 = static_cast<T>(p[1]);
  s->b2 = static_cast<T>(p[2]);
  s->a1 = static_cast<T>(p[3]);
  s->a2 = static_cast<T>(p[4]);
  return [s](const StepInputs& in, StepOutputs& out) {
    s->x1 = in.get<decltype(P::x1)>(2);
    s->x2 = in.get<decltype(P::x2)>(3);
    s->y1 = in.get<decltype(P::y1)>(4);
    s->y2 = in.get<decltype(P::y2)>(5);
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->x1);
    out.set(3, s->x2);
    out.set(4, s->y1);
    out.set(5, s->y2);
  };
}

// The state is a single accumulator on port 2, loaded before the call and read back after it, as
// in the IIR references.
template <typename P, typename T, T (*F)(T, P*)>
Reference moving_average(const Values& p) {
  auto s = std::make_shared<P>();
  // The choice must be made at compile time: P is a different structure in each form, and the
  // branch not taken is never instantiated, so P needs just the field that its own branch names.
  if constexpr (kFloat<T>)
    s->windowFactor = static_cast<T>(p[0]);
  else
    s->windowShift = static_cast<uint16_t>(p[0]);
  return [s](const StepInputs& in, StepOutputs& out) {
    s->acc = in.get<decltype(P::acc)>(2);
    out.set(1, F(in.get<T>(1), s.get()));
    out.set(2, s->acc);
  };
}

// Ties each block name to the library function and structure it must match. State pairs start at
// port 2, since port 1 carries the sample, and each state output returns to the input of the same
// number. The list is built on the first call and shared by the tests.
const std::vector<FeedbackCase>& recursive_cases() {
  static const std::vector<FeedbackCase> kCases = {
      {"RUNDA_FilterIIR1_SF_F16",
       {{2, 2}, {3, 3}},
       iir1<RUNDA_FilterIIR1Params_F16, F16, RUNDA_FilterIIR1_F16>},
      {"RUNDA_FilterIIR1_SF_F32",
       {{2, 2}, {3, 3}},
       iir1<RUNDA_FilterIIR1Params_F32, F32, RUNDA_FilterIIR1_F32>},
      {"RUNDA_FilterIIR1_SF_FLT",
       {{2, 2}, {3, 3}},
       iir1<RUNDA_FilterIIR1Params_FLT, FLT, RUNDA_FilterIIR1_FLT>},
      {"RUNDA_FilterIIR2_SF_F16",
       {{2, 2}, {3, 3}, {4, 4}, {5, 5}},
       iir2<RUNDA_FilterIIR2Params_F16, F16, RUNDA_FilterIIR2_F16>},
      {"RUNDA_FilterIIR2_SF_F32",
       {{2, 2}, {3, 3}, {4, 4}, {5, 5}},
       iir2<RUNDA_FilterIIR2Params_F32, F32, RUNDA_FilterIIR2_F32>},
      {"RUNDA_FilterIIR2_SF_FLT",
       {{2, 2}, {3, 3}, {4, 4}, {5, 5}},
       iir2<RUNDA_FilterIIR2Params_FLT, FLT, RUNDA_FilterIIR2_FLT>},
      {"RUNDA_FilterMA_SF_F16", {{2, 2}}, moving_average<RUNDA_FilterMAParams_F16, F16, RUNDA_FilterMA_F16>},
      {"RUNDA_FilterMA_SF_F32", {{2, 2}}, moving_average<RUNDA_FilterMAParams_F32, F32, RUNDA_FilterMA_F32>},
      {"RUNDA_FilterMA_SF_FLT", {{2, 2}}, moving_average<RUNDA_FilterMAParams_FLT, FLT, RUNDA_FilterMA_FLT>},
  };
  return kCases;
}

// The default drive randomises all inputs, but the state inputs are then overwritten, so only In1
// stays random over the 500 steps.
TEST(FilterBlocks, RecursiveFiltersFedBackThroughThePortsEqualTheLibraryOnOneStructure) {
  for (const FeedbackCase& c : recursive_cases()) sftest::expect_feedback_equals_reference(c, 500);
}

// The histories move by one sample a step, as the ports show them.
TEST(FilterBlocks, IirHistoriesShiftByOneSampleAStep) {
  const auto& cases = recursive_cases();
  for (const FeedbackCase& c : cases) {
    // The moving average keeps an accumulator instead of sample histories, so there is no shift to
    // check.
    if (c.block.find("IIR") == std::string::npos) continue;
    bool second_order = c.block.find("IIR2") != std::string::npos;
    bool f16 = c.block.ends_with("F16");
    sftest::expect_feedback_equals_reference(
        c, 200, sftest::random_inputs, [&](const sfhost::BlockHost& host) {
          // Ports compared as their integers: 16 or 32 bits, whichever the port holds.
          auto same = [&](int out, int in) {
            // The output's size decides for both sides, which works because the compared ports
            // have the same type. Single values are compared by their bits this way, so 0 and -0
            // count as different.
            if (host.output(out).size() == 2)
              return host.output_value<int16_t>(out) == host.input_value<int16_t>(in);
            return host.output_value<int32_t>(out) == host.input_value<int32_t>(in);
          };
          // Ports count from 0 in this observer, so this compares Out2 with In1. It relies on the
          // harness calling the observer after the step and before the next feedback, while the
          // inputs still hold what the block was given.
          EXPECT_TRUE(same(1, 0)) << c.block << ": x1 after the step is the input";
          if (second_order) {
            EXPECT_TRUE(same(2, 1)) << c.block << ": x2 after the step is x1 before it";
            EXPECT_TRUE(same(4, 3)) << c.block << ": y2 after the step is y1 before it";
          }
          // y1 follows the x histories: it is Out4 in the second-order blocks and Out3 in the
          // first-order ones.
          const auto& y1 = host.output(second_order ? 3 : 2);
          // The upper half starts at byte 2 because the bytes are little-endian: a y1 of
          // 0x12345678 is stored as 78 56 34 12, and the bytes from 2 on, 34 12, are the 16-bit
          // value 0x1234.
          if (f16) {
            // Out1 is the upper half of the 32-bit y1.
            EXPECT_EQ(host.output(0), std::vector<unsigned char>(y1.begin() + 2, y1.end())) << c.block;
          } else {
            EXPECT_EQ(host.output(0), y1) << c.block << ": the output is y1";
          }
        });
  }
}

// A window of 16 samples given as the shift 4 (F16, F32) and as the weight
// 1/16 (FLT) gives the same step response.
TEST(FilterBlocks, MovingAverageWindowsAreAShiftInFixedPointAndAWeightInFloat) {
  struct Case {
    const char* block;
    double p1;
  } cases[] = {{"RUNDA_FilterMA_SF_F16", 4}, {"RUNDA_FilterMA_SF_F32", 4}, {"RUNDA_FilterMA_SF_FLT", 0.0625}};
  for (const Case& c : cases) {
    for (int width : sftest::block_widths(c.block)) {
      auto loaded = sftest::compiled_block(c.block, width, {sfhost::scalar(c.p1)});
      ASSERT_TRUE(loaded);
      sfhost::BlockHost& host = loaded->host;
      // The accumulator starts empty once per width; after that it comes from Out2.
      std::fill(host.input(1).begin(), host.input(1).end(), 0);
      double y = 0;
      for (int k = 0; k < 16; ++k) {
        // All three inputs are a step of 0.5: 16384 / 32768, 2^30 / 2^31 and 0.5 itself. The
        // outputs are scaled back the same way below, so one expected value serves them all.
        if (std::string(c.block).ends_with("F16")) host.set_input<int16_t>(0, 16384);
        if (std::string(c.block).ends_with("F32")) host.set_input<int32_t>(0, 1 << 30);
        if (std::string(c.block).ends_with("FLT")) host.set_input<float>(0, 0.5f);
        ASSERT_TRUE(host.step().ok);
        // Feedback changes In2 alone, so Out1 can still be read after it.
        sftest::feed_back(host, {{2, 2}});
        if (std::string(c.block).ends_with("F16")) y = host.output_value<int16_t>(0) / 32768.0;
        if (std::string(c.block).ends_with("F32")) y = host.output_value<int32_t>(0) / 2147483648.0;
        if (std::string(c.block).ends_with("FLT")) y = host.output_value<float>(0);
      }
      // y(k) = 0.5 (1 - (15/16)^k)
      EXPECT_NEAR(y, 0.5 * (1.0 - std::pow(15.0 / 16.0, 16)), 2e-3) << c.block << " w" << width;
    }
  }
}

// ---- FIR ----

template <typename T, typename Index, typename P, typename S, void (*Init)(const P*, S*, T*),
          T (*Run)(T, const P*, S*)>
struct Fir {
  using Sample = T;
  using IndexPort = Index;
  using Params = P;
  using State = S;
  // The wrappers turn the function pointers of the template into members, so the helpers below
  // need one type argument to reach the sample type, index port type, structures and both calls.
  static void init(const P* p, S* s, T* h) { Init(p, s, h); }
  static T run(T x, const P* p, S* s) { return Run(x, p, s); }
};
using FirF16 = Fir<F16, int16_t, RUNDA_FilterFIRParams_F16, RUNDA_FilterFIRState_F16, RUNDA_FilterFIRInit_F16,
                   RUNDA_FilterFIR_F16>;
using FirF32 = Fir<F32, int32_t, RUNDA_FilterFIRParams_F32, RUNDA_FilterFIRState_F32, RUNDA_FilterFIRInit_F32,
                   RUNDA_FilterFIR_F32>;
using FirFLT = Fir<FLT, int32_t, RUNDA_FilterFIRParams_FLT, RUNDA_FilterFIRState_FLT, RUNDA_FilterFIRInit_FLT,
                   RUNDA_FilterFIR_FLT>;

// Fixed-point values are divided as integers, so they stay whole and survive the trip through
// double and back to T unchanged. For F16 they run from -4096 to 4095, an eighth of the range.
// Float values are drawn in double and rounded to single later.
template <typename T>
std::vector<double> random_coefficients(std::size_t count, std::mt19937& rng) {
  std::vector<double> values(count);
  for (double& value : values) {
    if constexpr (kFloat<T>)
      value = std::uniform_real_distribution<double>(-0.5, 0.5)(rng);
    else
      value = static_cast<double>(static_cast<T>(rng()) / 8);
  }
  return values;
}

// Fixed-point samples cover the whole range of T, the most negative value included.
template <typename T>
T random_sample(std::mt19937& rng) {
  if constexpr (kFloat<T>)
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  else
    return static_cast<T>(rng());
}

// Gives the host's own form of a port, so that comparisons are bit for bit in the float blocks
// too.
template <typename T>
std::vector<unsigned char> bytes_of(const T* values, std::size_t count) {
  std::vector<unsigned char> bytes(count * sizeof(T));
  std::memcpy(bytes.data(), values, bytes.size());
  return bytes;
}

// Runs the block with Out2 and Out3 fed back to In2 and In3 next to the
// library's filter on its own 256-sample history; every output equal.
template <typename F>
void expect_fir_feedback_equals_library(const std::string& block, uint32_t order, bool as_column) {
  using T = typename F::Sample;
  using Index = typename F::IndexPort;
  // Row and column runs get different seeds: order 6 uses 42 and 43. The generator carries on from
  // one width to the next, so the widths share the coefficients but see different samples.
  std::mt19937 rng(order * 7 + (as_column ? 1 : 0));
  std::vector<double> coefs = random_coefficients<T>(order + 1, rng);
  std::vector<T> library_coefs;
  for (double value : coefs) library_coefs.push_back(static_cast<T>(value));
  sfhost::Matrix p2 = as_column ? sfhost::column(coefs) : sfhost::row(coefs);
  for (int width : sftest::block_widths(block)) {
    SCOPED_TRACE(block + " w" + std::to_string(width) + " order " + std::to_string(order));
    auto loaded = sftest::compiled_block(block, width, {sfhost::scalar(order), p2});
    ASSERT_TRUE(loaded);
    sfhost::BlockHost& host = loaded->host;
    typename F::Params params{};
    typename F::State state{};
    params.order = static_cast<decltype(params.order)>(order);
    // The structures point into library_coefs and history, so neither vector may be resized while
    // the filter runs.
    params.coefs = library_coefs.data();
    // Filling with 1 before the init call tests that call: the block starts from a zero history,
    // so a 1 left in the first order + 1 places would make Out3 differ.
    std::vector<T> history(kHistory, T(1));
    F::init(&params, &state, history.data());
    std::fill(host.input(1).begin(), host.input(1).end(), 0);
    std::fill(host.input(2).begin(), host.input(2).end(), 0);
    // Enough for more than two passes over the order + 1 places, so the index wraps: order 6 has 7
    // places and runs 32 steps, order 255 has 256 places and runs 530.
    int steps = static_cast<int>(2 * order + 20);
    for (int k = 0; k < steps; ++k) {
      T x = random_sample<T>(rng);
      host.set_input<T>(0, x);
      ASSERT_TRUE(host.step().ok);
      T y = F::run(x, &params, &state);
      ASSERT_EQ(host.output(0), bytes_of(&y, 1)) << "Out1 at step " << k;
      ASSERT_EQ(host.output_value<Index>(1), static_cast<Index>(state.index)) << "Out2 at step " << k;
      // The library's buffer beyond the order still holds its 1s; the port carries zeros there.
      std::vector<T> want(history.begin(), history.begin() + order + 1);
      // The expected port is the used places followed by zeros: for order 6, 7 samples and 249
      // zeros.
      want.resize(kHistory, T(0));
      ASSERT_EQ(host.output(2), bytes_of(want.data(), want.size())) << "Out3 at step " << k;
      // Comes after the comparisons and prepares the next step: without it the block would filter
      // from the zero index and history again while the library moved on.
      sftest::feed_back(host, {{2, 2}, {3, 3}});
    }
  }
}

template <typename F>
void expect_fir_orders(const std::string& block) {
  // Order 0 has a single place, and order 255 leaves no unused place in the ports.
  for (uint32_t order : {0u, 1u, 6u, 255u})
    for (bool as_column : {false, true}) expect_fir_feedback_equals_library<F>(block, order, as_column);
}

TEST(FilterBlocks, FirFedBackThroughItsIndexAndHistoryEqualsTheLibraryFromOrder0To255) {
  expect_fir_orders<FirF16>("RUNDA_FilterFIR_SF_F16");
  expect_fir_orders<FirF32>("RUNDA_FilterFIR_SF_F32");
  expect_fir_orders<FirFLT>("RUNDA_FilterFIR_SF_FLT");
}

// Order 0 is one tap: the index stays 0 and only the first history element moves.
TEST(FilterBlocks, FirOfOrder0IsOneTap) {
  auto loaded =
      sftest::compiled_block("RUNDA_FilterFIR_SF_F16", 64, {sfhost::scalar(0), sfhost::scalar(16384)});
  ASSERT_TRUE(loaded);
  sfhost::BlockHost& host = loaded->host;
  // Places 1 to 255 start at 101 to 355, all nonzero, so any value carried over to Out3 shows up
  // in the last check.
  for (int k = 0; k < kHistory; ++k) host.set_input<int16_t>(2, static_cast<int16_t>(k + 100), k);
  host.set_input<int16_t>(0, 12000);
  host.set_input<int16_t>(1, 0);
  ASSERT_TRUE(host.step().ok);
  // The coefficient 16384 is 0.5 at the F16 scale: 12000 * 16384 / 32768 = 6000. The old sample,
  // 100, must not count, since the new one replaces it first.
  EXPECT_EQ(host.output_value<int16_t>(0), 6000);
  EXPECT_EQ(host.output_value<int16_t>(1), 0);
  EXPECT_EQ(host.output_value<int16_t>(2, 0), 12000);
  for (int k = 1; k < kHistory; ++k) ASSERT_EQ(host.output_value<int16_t>(2, k), 0) << k;
}

// An index beyond the order, or negative, is a signal the model got wrong:
// the block takes the last place of the history instead of writing past it.
template <typename F>
void expect_fir_index_clamped(const std::string& block) {
  using T = typename F::Sample;
  using Index = typename F::IndexPort;
  // Order 4 uses places 0 to 4, so the first index tried below, 5, is the nearest one outside,
  // although the 256-wide port still has an element there.
  const uint32_t order = 4;
  std::mt19937 rng(45);
  std::vector<double> coefs = random_coefficients<T>(order + 1, rng);
  std::vector<T> library_coefs(coefs.begin(), coefs.end());
  for (int width : sftest::block_widths(block)) {
    auto loaded = sftest::compiled_block(block, width, {sfhost::scalar(order), sfhost::row(coefs)});
    ASSERT_TRUE(loaded);
    sfhost::BlockHost& host = loaded->host;
    for (Index index : {Index(order + 1), Index(1000), Index(-1), std::numeric_limits<Index>::min()}) {
      std::vector<T> history(order + 1);
      for (T& sample : history) sample = random_sample<T>(rng);
      // Places beyond the order get random samples that the reference does not have, so a block
      // that used them would give a different output.
      for (uint32_t k = 0; k < kHistory; ++k)
        host.set_input<T>(2, k <= order ? history[k] : random_sample<T>(rng), static_cast<int>(k));
      T x = random_sample<T>(rng);
      host.set_input<T>(0, x);
      host.set_input<Index>(1, index);
      ASSERT_TRUE(host.step().ok);
      // Both structures are filled by position: order then coefficients, index then history. The
      // reference is given index 4 outright, the place the block must choose for itself. Its
      // history is drawn anew for each index because the run may write into it.
      typename F::Params params{static_cast<decltype(params.order)>(order), library_coefs.data()};
      typename F::State state{static_cast<decltype(state.index)>(order), history.data()};
      T y = F::run(x, &params, &state);
      EXPECT_EQ(host.output(0), bytes_of(&y, 1)) << block << " index " << index;
      // The index counts down: a step taken at place 4 leaves 3, whichever wrong index came in.
      EXPECT_EQ(host.output_value<Index>(1), static_cast<Index>(order - 1)) << block << " index " << index;
    }
  }
}

TEST(FilterBlocks, AFirIndexOutsideTheHistoryTakesItsLastPlace) {
  expect_fir_index_clamped<FirF16>("RUNDA_FilterFIR_SF_F16");
  expect_fir_index_clamped<FirF32>("RUNDA_FilterFIR_SF_F32");
  expect_fir_index_clamped<FirFLT>("RUNDA_FilterFIR_SF_FLT");
}

// The error text is searched for within the host's status, so it need not be the whole message;
// the first field only labels failures.
struct FirRefusal {
  const char* what;
  std::vector<sfhost::Matrix> params;
  const char* error;
};

// Orders and coefficient counts the history ports cannot hold are refused
// before any step; a row and a column are both vectors.
TEST(FilterBlocks, FirParametersBeyondTheHistoryAreRefused) {
  // Most cases break one rule and meet the others, so the message shows which check refused. Order
  // 256 comes with its full 257 coefficients, and the 3-by-3 matrix has nine values where order 2
  // needs three, so only its shape is wrong.
  const FirRefusal cases[] = {
      {"order 256",
       {sfhost::scalar(256), sfhost::row(std::vector<double>(257, 1))},
       "Parameter 1 must be a whole number from 0 to 255"},
      {"order -1",
       {sfhost::scalar(-1), sfhost::row({1})},
       "Parameter 1 must be a whole number from 0 to 255"},
      {"order 2.5",
       {sfhost::scalar(2.5), sfhost::row({1, 2, 3, 4})},
       "Parameter 1 must be a whole number from 0 to 255"},
      {"order NaN",
       {sfhost::scalar(std::nan("")), sfhost::row({1})},
       "Parameter 1 must be a whole number from 0 to 255"},
      {"seven coefficients for order 7",
       {sfhost::scalar(7), sfhost::row(std::vector<double>(7, 1))},
       "Parameter 2 must hold at least 8 values"},
      {"no coefficient", {sfhost::scalar(0), sfhost::empty()}, "Parameter 2 must hold at least 1 value"},
      {"a 3-by-3 matrix", {sfhost::scalar(2), sfhost::matrix(3, 3, 1)}, "Parameter 2 must be a vector"},
  };
  for (const char* block : {"RUNDA_FilterFIR_SF_F16", "RUNDA_FilterFIR_SF_F32", "RUNDA_FilterFIR_SF_FLT"}) {
    for (const FirRefusal& c : cases) {
      // Loaded directly, not through compiled_block, because the compile is expected to fail and
      // its status is what the test reads. Each case gets a fresh host, so no earlier error can
      // pass for this one.
      sftest::LoadedBlock loaded(sftest::plugin_path(block, 64));
      loaded.host.set_params(c.params);
      sfhost::Outcome outcome = loaded.host.compile();
      EXPECT_FALSE(outcome.ok) << block << ": " << c.what;
      ASSERT_TRUE(loaded.host.error_status().has_value()) << block << ": " << c.what;
      EXPECT_NE(loaded.host.error_status()->find(c.error), std::string::npos)
          << block << ": " << c.what << ": " << *loaded.host.error_status();
      // The refusal must come before the block declares its inputs.
      EXPECT_FALSE(loaded.host.declarations().inputs_declared) << block << ": " << c.what;
    }
    // The coefficients may still be missing in the sizes-only pass.
    sftest::LoadedBlock loaded(sftest::plugin_path(block, 64));
    loaded.host.set_params({sfhost::scalar(3), sfhost::empty()});
    EXPECT_TRUE(loaded.host.sizes_pass().ok) << block;
    // Values changed outside a simulation go through the check callback alone.
    loaded.host.set_params({sfhost::scalar(3), sfhost::row({1, 2, 3, 4})});
    // A valid set, order 3 with 4 coefficients, is compiled first. Raising the order to 4 then
    // leaves the same 4 values one short of the 5 needed.
    ASSERT_TRUE(loaded.host.compile().ok) << block;
    loaded.host.set_params({sfhost::scalar(4), sfhost::row({1, 2, 3, 4})});
    EXPECT_EQ(loaded.host.call(SF_CALL_CHECK_PARAMETERS), std::nullopt);
    EXPECT_EQ(loaded.host.error_status(), "Parameter 2 must hold at least 5 values") << block;
    // Without the host's attribute check the values are still checked.
    loaded.host.set_params({sfhost::scalar(300), sfhost::row({1})});
    loaded.host.leave_out(sfhost::Op::attribute_check);
    EXPECT_FALSE(loaded.host.compile().ok) << block;
  }
}

// Type ids in port order, so a position in a list is the port number less one.
struct PortTypes {
  const char* block;
  std::vector<int> params, inputs, outputs;
};

TEST(FilterBlocks, PortAndParameterTypesFollowTheBlockTables) {
  // The 32-bit entries in the F16 rows are y1, y2 and the accumulator, matching the field types
  // the references read and write. Inputs and outputs have equal lists because feedback copies raw
  // bytes between them. The moving average's U16 is the shift; its float form takes a weight in
  // single precision.
  const PortTypes cases[] = {
      {"RUNDA_FilterIIR1_SF_F16", {I16, I16, I16}, {I16, I16, I32}, {I16, I16, I32}},
      {"RUNDA_FilterIIR1_SF_F32", {I32, I32, I32}, {I32, I32, I32}, {I32, I32, I32}},
      {"RUNDA_FilterIIR1_SF_FLT", {SGL, SGL, SGL}, {SGL, SGL, SGL}, {SGL, SGL, SGL}},
      {"RUNDA_FilterIIR2_SF_F16",
       {I16, I16, I16, I16, I16},
       {I16, I16, I16, I32, I32},
       {I16, I16, I16, I32, I32}},
      {"RUNDA_FilterIIR2_SF_F32",
       {I32, I32, I32, I32, I32},
       {I32, I32, I32, I32, I32},
       {I32, I32, I32, I32, I32}},
      {"RUNDA_FilterIIR2_SF_FLT",
       {SGL, SGL, SGL, SGL, SGL},
       {SGL, SGL, SGL, SGL, SGL},
       {SGL, SGL, SGL, SGL, SGL}},
      {"RUNDA_FilterMA_SF_F16", {U16}, {I16, I32}, {I16, I32}},
      {"RUNDA_FilterMA_SF_F32", {U16}, {I32, I32}, {I32, I32}},
      {"RUNDA_FilterMA_SF_FLT", {SGL}, {SGL, SGL}, {SGL, SGL}},
  };
  for (const PortTypes& c : cases) sftest::expect_port_types(c.block, c.params, c.inputs, c.outputs);
  // The FIR: the history ports are 256 wide and the history input is neither
  // overwritable nor an expression, since the block clears Out3 before it copies In3.
  struct FirPorts {
    const char* block;
    int order_type, sample, index;
  } firs[] = {{"RUNDA_FilterFIR_SF_F16", I16, I16, I16},
              {"RUNDA_FilterFIR_SF_F32", I32, I32, I32},
              {"RUNDA_FilterFIR_SF_FLT", I32, SGL, I32}};
  for (const FirPorts& f : firs) {
    for (int width : sftest::block_widths(f.block)) {
      auto loaded = sftest::compiled_block(f.block, width, sftest::model_param_values(f.block));
      ASSERT_TRUE(loaded);
      const sfhost::Declarations& d = loaded->host.declarations();
      // The counts are asserted before the lists are indexed, so a missing entry ends the test
      // instead of reading past the end.
      ASSERT_EQ(d.runtime.size(), 2u);
      EXPECT_EQ(d.runtime[0].type_id, f.order_type);
      EXPECT_EQ(d.runtime[1].type_id, f.sample);
      ASSERT_EQ(d.inputs.size(), 3u);
      ASSERT_EQ(d.outputs.size(), 3u);
      for (int port = 0; port < 3; ++port) {
        // The middle port is the index and the outer two carry samples: for FLT the types are SGL,
        // I32, SGL and the widths 1, 1, 256.
        int type = port == 1 ? f.index : f.sample, width_of_port = port == 2 ? kHistory : 1;
        EXPECT_EQ(d.inputs[port].type_id, type) << f.block << " In" << port + 1;
        EXPECT_EQ(d.outputs[port].type_id, type) << f.block << " Out" << port + 1;
        EXPECT_EQ(d.inputs[port].width, width_of_port) << f.block << " In" << port + 1;
        EXPECT_EQ(d.outputs[port].width, width_of_port) << f.block << " Out" << port + 1;
        // Tested in both directions: In1 and In2 must allow what In3 must refuse.
        EXPECT_EQ(d.inputs[port].overwritable, port != 2) << f.block << " In" << port + 1;
        EXPECT_EQ(d.inputs[port].accepts_expression, port != 2) << f.block << " In" << port + 1;
      }
    }
  }
}

}  // namespace
