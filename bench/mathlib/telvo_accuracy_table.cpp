// The accuracy table of the TELVO trigonometric, inverse trigonometric,
// square-root and logarithm functions against double-precision libm, as a
// Markdown table: per function and format the signal-to-noise ratio beside
// the reference bar of its format (Q15 69 dB, Q31 100 dB, float 119 dB), and
// the largest and RMS error.
//
//   telvo_accuracy_table [samples] [all-floats]
//
// F16 functions of one input take every input; the F32 functions and the
// four-quadrant arc tangents take `samples` (default 2^24) inputs; the FLT
// functions that many floats spread over every binade of their interval, or
// with "all-floats" every float of it (about 2^31 for [-pi, pi]: minutes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "telvo_accuracy.h"

namespace {

// The reference bar of the case's format, from the suffix of its name.
double reference_bar_db(const std::string& name) {
  if (name.find("_F16") != std::string::npos) return 69;
  if (name.find("_F32") != std::string::npos) return 100;
  return 119;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t samples = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : (1u << 24);
  bool all_floats = argc > 2 && std::strcmp(argv[2], "all-floats") == 0;
  if (samples == 0) {
    std::fprintf(stderr, "usage: %s [samples] [all-floats]\n", argv[0]);
    return 2;
  }
  std::printf(
      "| function | SNR (dB) | reference bar (dB) | max error | RMS error | unit | worst input | inputs |\n");
  std::printf("|---|---:|---:|---:|---:|---|---:|---:|\n");
  for (const auto& c : accuracy::all_cases()) {
    uint64_t n = all_floats && c.domain_size != 0 ? c.domain_size : samples;
    auto start = std::chrono::steady_clock::now();
    accuracy::Stats s = accuracy::measure(c, n);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("| %s | %.1f | %.0f | %.6g | %.6g | %s | %.9g | %llu |\n", c.name.c_str(), s.snr_db(),
                reference_bar_db(c.name), s.max_error, s.rms(), c.unit, s.worst_input,
                static_cast<unsigned long long>(s.count));
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %.1f s\n", c.name.c_str(), seconds);
  }
  return 0;
}
