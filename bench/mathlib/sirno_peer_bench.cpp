// The SIRNO transforms and products against FFTW (plans made with
// FFTW_ESTIMATE and with FFTW_MEASURE) and OpenBLAS, on the same data in one
// run. Every transform starts from the same block: the in-place ones copy it
// in first, and the peers do the same copy. OpenBLAS runs on one thread, as
// the library does. After the runs a table gives our time over each peer's.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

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
  explicit Product(uint32_t n) : n(n), A(random_block(size_t{n} * n)), x(random_block(n)), y(random_block(n)) {}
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
    cblas_sgemv(CblasColMajor, CblasNoTrans, size, size, 0.5f, p.A.data(), size, p.x.data(), 1, 0.25f, p.y.data(), 1);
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

// Runs are named "<workload>/<who>"; the workload's "ours" run is set against
// each peer. CPU time, so that other load on the machine weighs less; with
// --benchmark_repetitions the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) seconds_[run.run_name.str()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %-16s %14s %14s %10s\n", "workload", "peer", "ours", "peer", "ours/peer");
    for (const auto& [name, ours] : seconds_) {
      std::string workload = name.substr(0, name.rfind('/'));
      if (name != workload + "/ours") continue;
      for (const auto& [peer_name, peer] : seconds_) {
        if (peer_name.rfind(workload + "/", 0) != 0 || peer_name == name) continue;
        std::printf("%-16s %-16s %14.1f %14.1f %10.2f\n", workload.c_str(), peer_name.substr(workload.size() + 1).c_str(),
                    ours, peer, ours / peer);
      }
    }
    std::printf("(CPU time per iteration, in the unit of the runs above)\n");
  }

 private:
  std::map<std::string, double> seconds_;
};

void register_all() {
  for (uint32_t n : {64u, 256u, 1024u, 4096u, 16384u}) {
    std::string w = "FFT/" + std::to_string(n);
    benchmark::RegisterBenchmark((w + "/ours").c_str(), fft_ours, n);
    benchmark::RegisterBenchmark((w + "/fftw_estimate").c_str(), fft_fftw, n, FFTW_ESTIMATE);
    benchmark::RegisterBenchmark((w + "/fftw_measure").c_str(), fft_fftw, n, FFTW_MEASURE);
  }
  for (uint32_t n : {256u, 1024u, 4096u}) {
    std::string w = "RealFFT/" + std::to_string(n);
    benchmark::RegisterBenchmark((w + "/ours").c_str(), real_fft_ours, n);
    benchmark::RegisterBenchmark((w + "/fftw_estimate").c_str(), real_fft_fftw, n, FFTW_ESTIMATE);
    benchmark::RegisterBenchmark((w + "/fftw_measure").c_str(), real_fft_fftw, n, FFTW_MEASURE);
  }
  for (uint32_t n : {4u, 64u, 512u}) {
    std::string w = "SGEMV/" + std::to_string(n);
    benchmark::RegisterBenchmark((w + "/ours").c_str(), sgemv_ours, n);
    benchmark::RegisterBenchmark((w + "/openblas").c_str(), sgemv_openblas, n);
  }
  for (uint32_t n : {64u, 4096u, 262144u}) {
    std::string w = "Dot/" + std::to_string(n);
    benchmark::RegisterBenchmark((w + "/ours").c_str(), dot_ours, n);
    benchmark::RegisterBenchmark((w + "/openblas").c_str(), dot_openblas, n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  openblas_set_num_threads(1);
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
