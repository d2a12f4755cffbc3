// One step of a block through the test host (the outputs call with its
// record, the frame's dispatch, the wrapper, the library function) against
// the library function called directly on a structure built once, for the
// FIR filter of order 255, the complex FFT of 32 points and the third-octave
// analysis of 64 samples. An empty call (the terminate call, which does
// nothing) gives the host's and the entry point's own share, so that
//   frame adds = step - empty call - direct call
// is what the wrapper and the dispatch cost. Each time is the fastest of
// interleaved repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "block_host.h"
#include "plugin_library.h"
#include "runda_filterfir.h"
#include "sirno_copy.h"
#include "sirno_fft.h"
#include "sirno_tables.h"
#include "sirno_thirdoctave.h"

namespace {

// The same n and seed give the same values within a build, which is how the block and the direct
// side of a workload get equal data without sharing it: seed 1 for the FIR coefficients, 2 for the
// FFT input, 3 for the third-octave frame.
std::vector<float> random_floats(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = value(rng);
  return v;
}

// The member order matters: host is built from plugin's entry point, so plugin has to be
// constructed first, and it is destroyed only after host.
struct Loaded {
  Loaded(const std::string& name, const std::vector<sfhost::Matrix>& params)
      : plugin(std::string(SIMBLOCKS_LINUX_DIR) + "/w64/" + name + ".mexa64"),
        host(plugin.entry(), plugin.base_name()) {
    // Parameters go in before compile. A failed compile throws out of the constructor, and since
    // main catches nothing, it ends the program before any timing.
    host.set_params(params);
    sfhost::Outcome outcome = host.compile();
    if (!outcome.ok) throw std::runtime_error(name + ": " + outcome.error);
  }
  void set(int port, const std::vector<float>& values) {
    // Copies the smaller of the port's bytes and the vector's, 4 bytes per float: 64 floats offer
    // 256 bytes. A shorter vector leaves the rest of the port as it was, a longer one is cut off.
    std::memcpy(host.input(port).data(), values.data(), std::min(host.input(port).size(), values.size() * 4));
  }
  sfhost::PluginLibrary plugin;
  sfhost::BlockHost host;
};

// The inputs are set once by the workload's builder, so the loop times the step alone. The block
// is borrowed and must outlive the run.
void steps(benchmark::State& state, Loaded* block) {
  for (auto _ : state) {
    block->host.step();
    benchmark::ClobberMemory();
  }
}

void empty_calls(benchmark::State& state, Loaded* block) {
  for (auto _ : state) {
    block->host.call(SF_CALL_TERMINATE);
    benchmark::ClobberMemory();
  }
}

// ---- the workloads ----

constexpr uint32_t kOrder = 255;

std::unique_ptr<Loaded> fir_block() {
  std::vector<double> coefs(kOrder + 1);
  std::vector<float> c = random_floats(kOrder + 1, 1);
  // Draws lie between -1 and 1, so the products stay within 260,000,000 either way and fit an
  // int32_t: 0.5 becomes 130,000,000. A double holds each such integer exactly, so the block is
  // given the same coefficients as fir_direct.
  for (uint32_t k = 0; k <= kOrder; ++k) coefs[k] = static_cast<double>(static_cast<int32_t>(c[k] * 2.6e8f));
  auto block = std::make_unique<Loaded>(
      "RUNDA_FilterFIR_SF_F32", std::vector<sfhost::Matrix>{sfhost::scalar(kOrder), sfhost::row(coefs)});
  block->host.set_input<int32_t>(0, 123456789);
  block->host.set_input<int32_t>(1, 17);
  return block;
}

void fir_direct(benchmark::State& state) {
  std::vector<float> c = random_floats(kOrder + 1, 1);
  std::vector<F32> coefs(kOrder + 1), history(kOrder + 1);
  for (uint32_t k = 0; k <= kOrder; ++k) coefs[k] = static_cast<int32_t>(c[k] * 2.6e8f);
  RUNDA_FilterFIRParams_F32 params{kOrder, coefs.data()};
  // The filter works through raw pointers to coefs and history, so both vectors must live,
  // unresized, until the loop ends. Its state carries over from one iteration to the next; only
  // the call itself is timed.
  RUNDA_FilterFIRState_F32 fir;
  RUNDA_FilterFIRInit_F32(&params, &fir, history.data());
  F32 x = 123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RUNDA_FilterFIR_F32(x, &params, &fir));
    benchmark::ClobberMemory();
  }
}

constexpr uint32_t kPoints = 32;

std::unique_ptr<Loaded> fft_block() {
  auto block =
      std::make_unique<Loaded>("SIRNO_FFT_SF_FLT", std::vector<sfhost::Matrix>{sfhost::scalar(kPoints)});
  // 32 complex points are passed as 64 floats.
  block->set(0, random_floats(2 * kPoints, 2));
  std::vector<SIRNO_Complex_FLT> twiddles = sirno_tables::fft_twiddles(kPoints);
  // Unlike set, this copy is not limited to the port's size: port 1 must hold the whole twiddle
  // table.
  std::memcpy(block->host.input(1).data(), twiddles.data(), twiddles.size() * sizeof(SIRNO_Complex_FLT));
  return block;
}

// The in-place transform needs its frame copied in first, as the block does.
void fft_direct(benchmark::State& state) {
  std::vector<float> input = random_floats(2 * kPoints, 2);
  std::vector<SIRNO_Complex_FLT> twiddles = sirno_tables::fft_twiddles(kPoints), data(kPoints);
  for (auto _ : state) {
    // Without this copy each pass would transform the previous pass's output instead of the same
    // frame.
    SIRNO_Copy_FLT(input.data(), reinterpret_cast<FLT*>(data.data()), 2 * kPoints);
    SIRNO_FFT_FLT(data.data(), kPoints, twiddles.data());
    benchmark::ClobberMemory();
  }
}

constexpr uint32_t kSamples = 64;

struct ThirdOctaveInputs {
  std::vector<float> frame = random_floats(kSamples, 3), window = std::vector<float>(kSamples, 1.0f);
  sirno_tables::RealFftTables tables = sirno_tables::real_fft_tables(kSamples);
};

// The inputs are local and gone on return, so the arrays are copied into the ports. Ports 2 to 9
// carry the fields of params in third_octave_direct, in the same order, and port 1 its separate
// 1.0f argument; a value changed on one side must change on the other, or the two times no longer
// compare.
std::unique_ptr<Loaded> third_octave_block() {
  ThirdOctaveInputs in;
  auto block = std::make_unique<Loaded>("SIRNO_ThirdOctave_SF_FLT", std::vector<sfhost::Matrix>{});
  block->set(0, in.frame);
  block->host.set_input<float>(1, 1.0f);
  block->host.set_input<uint32_t>(2, kSamples);
  block->set(3, in.window);
  // The factor 8 is the byte size of one table element. These copies are not limited to the port's
  // size either.
  std::memcpy(block->host.input(4).data(), in.tables.twiddle.data(), in.tables.twiddle.size() * 8);
  std::memcpy(block->host.input(5).data(), in.tables.splitA.data(), in.tables.splitA.size() * 8);
  std::memcpy(block->host.input(6).data(), in.tables.splitB.data(), in.tables.splitB.size() * 8);
  block->host.set_input<int32_t>(7, -8);
  block->host.set_input<int32_t>(8, 5);
  block->host.set_input<float>(9, 8000.0f);
  return block;
}

void third_octave_direct(benchmark::State& state) {
  ThirdOctaveInputs in;
  SIRNO_ThirdOctaveParams_FLT params{kSamples,
                                     in.window.data(),
                                     in.tables.twiddle.data(),
                                     in.tables.splitA.data(),
                                     in.tables.splitB.data(),
                                     -8,
                                     5,
                                     8000.0f};
  std::vector<float> data(kSamples), bands(31);
  for (auto _ : state) {
    // Restores the frame on each pass, so nothing the call does to data reaches the next one.
    SIRNO_Copy_FLT(in.frame.data(), data.data(), kSamples);
    benchmark::DoNotOptimize(SIRNO_ThirdOctave_FLT(data.data(), bands.data(), 1.0f, &params));
    benchmark::ClobberMemory();
  }
}

// ---- running and reporting ----

class StepReporter : public benchmark::ConsoleReporter {
 public:
  StepReporter() : ConsoleReporter(OO_None) {}

  // Keeps just the "min" aggregate of each benchmark, dropping the library's own mean, median and
  // deviation, and passes it on for the console. The key is the function name as registered,
  // without the suffixes for repetitions or minimum time, so Finalize can look it up.
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> fastest;
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
      ns_[run.run_name.function_name] = run.GetAdjustedRealTime();
      fastest.push_back(run);
    }
    ConsoleReporter::ReportRuns(fastest);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\n| workload | direct call (ns) | block step (ns) | empty call (ns) | frame adds (ns) |\n"
        "|---|---:|---:|---:|---:|\n");
    // These names must equal the prefixes registered in main. A missing key reads as 0: if a
    // filter on the command line leaves only a direct call of 100 ns, its row shows -100.0 as the
    // frame's share.
    for (const char* workload : {"FIR order 255 (F32)", "complex FFT N = 32", "third octave N = 64"}) {
      std::string w = workload;
      double direct = ns_[w + "/direct"], step = ns_[w + "/step"], empty = ns_[w + "/empty call"];
      std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", workload, direct, step, empty,
                  step - empty - direct);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

// Each benchmark runs 15 repetitions of at least 0.02 s of wall-clock time, about 0.3 s in all,
// and the lambda picks the fastest. The name "min" is what StepReporter filters on, and the
// library computes aggregates only from two repetitions up.
template <class Fn, class... Args>
void add(const std::string& name, Fn fn, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), fn, args...)
      ->Repetitions(15)
      ->MinTime(0.02)
      ->UseRealTime()
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min",
                          [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace

int main(int argc, char** argv) {
  // These owners stay in scope until main returns, which keeps the raw pointers handed to add
  // valid while the benchmarks run. Step and empty call of a workload share one block.
  std::unique_ptr<Loaded> fir = fir_block(), fft = fft_block(), third_octave = third_octave_block();
  add("FIR order 255 (F32)/direct", fir_direct);
  add("FIR order 255 (F32)/step", steps, fir.get());
  add("FIR order 255 (F32)/empty call", empty_calls, fir.get());
  add("complex FFT N = 32/direct", fft_direct);
  add("complex FFT N = 32/step", steps, fft.get());
  add("complex FFT N = 32/empty call", empty_calls, fft.get());
  add("third octave N = 64/direct", third_octave_direct);
  add("third octave N = 64/step", steps, third_octave.get());
  add("third octave N = 64/empty call", empty_calls, third_octave.get());
  benchmark::Initialize(&argc, argv);
  StepReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
