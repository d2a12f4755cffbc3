// What the whole-process timing drivers share: the fastest of three runs,
// and a shell command whose failure the run reports.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace kv::bench {

inline constexpr int kTimingRepeats = 3;

// Seconds of the fastest run; -1 when a run fails.
inline double fastest(const std::function<bool()>& run) {
  double best = 1e30;
  for (int i = 0; i < kTimingRepeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

inline bool shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

}  // namespace kv::bench
