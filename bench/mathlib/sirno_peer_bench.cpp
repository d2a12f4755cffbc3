// The library's FFTs, FIR filter and products against FFTW (plans made with
// FFTW_ESTIMATE and with FFTW_MEASURE) and OpenBLAS, on the same data in one
// run. Every transform starts from the same block: the in-place ones copy it
// in first, and the peers do the same copy. The FIR filters a block sample by
// sample; its peer takes one OpenBLAS dot product per sample over the same
// taps. OpenBLAS runs on one thread, as the library does. After the runs a
// Markdown table gives our time over each peer's.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runda_filterfir.h"
#include "sirno_dotprodreal.h"
#include "sirno_fft.h"
#include "sirno_fftr2c.h"
#include "sirno_sgemv.h"
#include "sirno_tables.h"

namespace {

std::vector<float> random_block(size_t n) {
  std::mt19937 random(static_cast<uint32_t>(n));
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = uniform(random);
  return v;
}

template <class T>
struct FftwBuffer {
  explicit FftwBuffer(size_t bytes) : data(static_cast<T*>(fftwf_malloc(bytes))) {}
  ~FftwBuffer() { fftwf_free(data); }
  FftwBuffer(const FftwBuffer&) = delete;
  FftwBuffer& operator=(const FftwBuffer&) = delete;
  T* data;
};

void set_items(benchmark::State& state, size_t items) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(items));
}

void fft_ours(benchmark::State& state, uint32_t n) {
  std::vector<float> input = random_block(2 * size_t{n});
  std::vector<SIRNO_Complex_FLT> twiddle = sirno_tables::fft_twiddles(n), data(n);
  for (auto _ : state) {
    std::memcpy(data.data(), input.data(), input.size() * sizeof(float));
    SIRNO_FFT_FLT(data.data(), n, twiddle.data());
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  set_items(state, n);
}

void fft_fftw(benchmark::State& state, uint32_t n, unsigned flags) {
  std::vector<float> input = random_block(2 * size_t{n});
  FftwBuffer<fftwf_complex> data(n * sizeof(fftwf_complex));
  fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), data.data, data.data, FFTW_FORWARD, flags);
  for (auto _ : state) {
    std::memcpy(data.data, input.data(), input.size() * sizeof(float));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data.data);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  set_items(state, n);
}

void real_fft_ours(benchmark::State& state, uint32_t n) {
  std::vector<float> input = random_block(n), data(n);
  sirno_tables::RealFftTables tables = sirno_tables::real_fft_tables(n);
  for (auto _ : state) {
    std::memcpy(data.data(), input.data(), n * sizeof(float));
    SIRNO_FFTr2c_FLT(data.data(), n, tables.twiddle.data(), tables.splitA.data(), tables.splitB.data());
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  set_items(state, n);
}

void real_fft_fftw(benchmark::State& state, uint32_t n, unsigned flags) {
  std::vector<float> input = random_block(n);
  FftwBuffer<float> in(n * sizeof(float));
  FftwBuffer<fftwf_complex> out((n / 2 + 1) * sizeof(fftwf_complex));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data, out.data, flags);
  for (auto _ : state) {
    std::memcpy(in.data, input.data(), n * sizeof(float));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.data);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  set_items(state, n);
}

// y = alpha A x + beta y on an n x n column-major matrix; beta < 1 keeps y bounded.
struct Product {
  explicit Product(uint32_t n)
      : n(n), A(random_block(size_t{n} * n)), x(random_block(n)), y(random_block(n)) {}
  uint32_t n;
  std::vector<float> A, x, y;
};

void sgemv_ours(benchmark::State& state, uint32_t n) {
  Product p(n);
  for (auto _ : state) {
    SIRNO_SGEMV_FLT(n, n, 0.5f, p.A.data(), p.x.data(), 0.25f, p.y.data());
    benchmark::DoNotOptimize(p.y.data());
    benchmark::ClobberMemory();
  }
  set_items(state, size_t{n} * n);
}

void sgemv_openblas(benchmark::State& state, uint32_t n) {
  Product p(n);
  int size = static_cast<int>(n);
  for (auto _ : state) {
    cblas_sgemv(CblasColMajor, CblasNoTrans, size, size, 0.5f, p.A.data(), size, p.x.data(), 1, 0.25f,
                p.y.data(), 1);
    benchmark::DoNotOptimize(p.y.data());
    benchmark::ClobberMemory();
  }
  set_items(state, size_t{n} * n);
}

void dot_ours(benchmark::State& state, uint32_t n) {
  std::vector<float> a = random_block(n), b = random_block(n + 1);
  for (auto _ : state) benchmark::DoNotOptimize(SIRNO_DotProdReal_FLT(a.data(), b.data(), n));
  set_items(state, n);
}

void dot_openblas(benchmark::State& state, uint32_t n) {
  std::vector<float> a = random_block(n), b = random_block(n + 1);
  for (auto _ : state) benchmark::DoNotOptimize(cblas_sdot(static_cast<int>(n), a.data(), 1, b.data(), 1));
  set_items(state, n);
}

// A block of samples through the filter, one call per sample.
struct FirWorkload {
  FirWorkload(uint32_t taps, uint32_t samples)
      : taps(taps), coefs(random_block(taps)), input(random_block(samples + taps - 1)), history(taps) {}
  uint32_t taps;
  std::vector<float> coefs, input, history;
};

void fir_ours(benchmark::State& state, uint32_t taps, uint32_t samples) {
  FirWorkload w(taps, samples);
  RUNDA_FilterFIRParams_FLT params{taps - 1, w.coefs.data()};
  RUNDA_FilterFIRState_FLT filter;
  RUNDA_FilterFIRInit_FLT(&params, &filter, w.history.data());
  for (auto _ : state) {
    float sum = 0;
    for (uint32_t n = 0; n < samples; ++n) sum += RUNDA_FilterFIR_FLT(w.input[n], &params, &filter);
    benchmark::DoNotOptimize(sum);
  }
  set_items(state, samples);
}

// y[n] = sum of coefs[k] x[n - k]: a dot product with the input read backward.
void fir_openblas(benchmark::State& state, uint32_t taps, uint32_t samples) {
  FirWorkload w(taps, samples);
  int size = static_cast<int>(taps);
  for (auto _ : state) {
    float sum = 0;
    for (uint32_t n = 0; n < samples; ++n) sum += cblas_sdot(size, w.coefs.data(), 1, w.input.data() + n, -1);
    benchmark::DoNotOptimize(sum);
  }
  set_items(state, samples);
}

// Runs are named "<workload>/<who>"; the workload's "ours" run is set against
// each peer. Every run is repeated and the repetitions of all runs are
// interleaved; the fastest repetition counts, since load from elsewhere on
// the machine only ever adds time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> fastest;
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
      seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      fastest.push_back(run);
    }
    ConsoleReporter::ReportRuns(fastest);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n| workload | peer | ours (ns) | peer (ns) | ours / peer |\n|---|---|---:|---:|---:|\n");
    for (const auto& [name, ours] : seconds_) {
      std::string workload = name.substr(0, name.rfind('/'));
      if (name != workload + "/ours") continue;
      for (const auto& [peer_name, peer] : seconds_) {
        if (peer_name.rfind(workload + "/", 0) != 0 || peer_name == name) continue;
        std::printf("| %s | %s | %.1f | %.1f | %.2f |\n", workload.c_str(),
                    peer_name.substr(workload.size() + 1).c_str(), ours, peer, ours / peer);
      }
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

// Names sort by workload, then size: "FFT/0064".
std::string workload_name(const char* kind, uint32_t n) {
  char size[16];
  std::snprintf(size, sizeof size, "%04u", n);
  return std::string(kind) + "/" + size;
}

constexpr int kRepetitions = 15;

// One run of fn(state, args...), repeated; the fastest repetition counts.
template <class Fn, class... Args>
void add(const std::string& name, Fn fn, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), fn, args...)
      ->Repetitions(kRepetitions)
      ->MinTime(0.02)
      ->UseRealTime()
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min",
                          [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void register_all() {
  for (uint32_t n = 64; n <= 4096; n *= 2) {
    std::string w = workload_name("FFT", n);
    add(w + "/ours", fft_ours, n);
    add(w + "/fftw_estimate", fft_fftw, n, FFTW_ESTIMATE);
    add(w + "/fftw_measure", fft_fftw, n, FFTW_MEASURE);
  }
  for (uint32_t n : {256u, 1024u, 4096u}) {
    std::string w = workload_name("RealFFT", n);
    add(w + "/ours", real_fft_ours, n);
    add(w + "/fftw_estimate", real_fft_fftw, n, FFTW_ESTIMATE);
    add(w + "/fftw_measure", real_fft_fftw, n, FFTW_MEASURE);
  }
  for (uint32_t taps : {16u, 64u, 256u}) {
    std::string w = workload_name("FIR", taps);
    add(w + "/ours", fir_ours, taps, 1024u);
    add(w + "/openblas", fir_openblas, taps, 1024u);
  }
  for (uint32_t n : {4u, 64u, 512u}) {
    std::string w = workload_name("SGEMV", n);
    add(w + "/ours", sgemv_ours, n);
    add(w + "/openblas", sgemv_openblas, n);
  }
  for (uint32_t n : {64u, 4096u, 262144u}) {
    std::string w = workload_name("Dot", n);
    add(w + "/ours", dot_ours, n);
    add(w + "/openblas", dot_openblas, n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  openblas_set_num_threads(1);
  register_all();
  // Interleaved repetitions unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
