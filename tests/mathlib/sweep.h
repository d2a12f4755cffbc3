// Sweeps of operand spaces for the KORA tests: edge corpora, a fixed-seed
// random source, a parallel loop and a collector of the first mismatches.
//
// KV_MATHLIB_EXHAUSTIVE=1 in the environment turns the sampled F16 pair sweeps
// into exhaustive ones over all 2^32 operand pairs (a manual or nightly run,
// some seconds per operation on all cores).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sweep {

inline bool exhaustive() {
  const char* value = std::getenv("KV_MATHLIB_EXHAUSTIVE");
  return value != nullptr && std::string(value) != "" && std::string(value) != "0";
}

constexpr uint64_t kSeed = 0x6b76'6d61'7468'6c69;  // fixed: every run checks the same cases

// 0, +-1 LSB, the extremes and their neighbours, every power of two and its neighbours.
inline std::vector<int64_t> corpus(int bits) {
  std::vector<int64_t> values = {0, 1, -1};
  int64_t min = -(int64_t{1} << (bits - 1)), max = (int64_t{1} << (bits - 1)) - 1;
  for (int64_t v : {min, min + 1, min + 2, max, max - 1}) values.push_back(v);
  for (int k = 1; k < bits - 1; ++k) {
    int64_t p = int64_t{1} << k;
    for (int64_t v : {p, p - 1, p + 1, -p, -p - 1, -p + 1}) values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// `count` values of `bits` bits, uniformly drawn with the fixed seed plus `stream`.
inline std::vector<int64_t> random_values(int bits, size_t count, uint64_t stream) {
  std::mt19937_64 random(kSeed + stream);
  std::vector<int64_t> values(count);
  for (auto& v : values) v = static_cast<int64_t>(random() >> (64 - bits)) - (int64_t{1} << (bits - 1));
  return values;
}

// The counts of a shift of a `bits`-bit value: the domain, what lies past it
// up to and beyond the width of a 32-bit register, and the extremes of the
// count's type (uint16, or int16 for a bidirectional shift).
inline std::vector<int> shift_counts(int bits, bool signed_count) {
  std::vector<int> counts;
  for (int n = signed_count ? -(bits + 40) : 0; n <= bits + 40; ++n) counts.push_back(n);
  for (int n : {100, 1000, signed_count ? 32767 : 65535}) counts.push_back(n);
  if (signed_count)
    for (int n : {-100, -1000, -32768}) counts.push_back(n);
  return counts;
}

// Collects the mismatches of a sweep from several threads; keeps the first few.
class Failures {
 public:
  void add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    if (examples_.size() < kKept) examples_.push_back(what);
  }
  uint64_t count() const { return count_; }
  std::string summary() const {
    std::ostringstream out;
    out << count_ << " mismatches";
    for (const auto& e : examples_) out << "\n  " << e;
    return out.str();
  }

 private:
  static constexpr size_t kKept = 8;
  std::mutex mutex_;
  uint64_t count_ = 0;
  std::vector<std::string> examples_;
};

// body(i) for every i in [begin, end), split over the machine's cores.
template <class Body>
void parallel_for(int64_t begin, int64_t end, Body body) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  int64_t chunk = (end - begin + threads - 1) / threads;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    int64_t from = begin + t * chunk, to = std::min(end, from + chunk);
    if (from >= to) break;
    pool.emplace_back([=] {
      for (int64_t i = from; i < to; ++i) body(i);
    });
  }
  for (auto& thread : pool) thread.join();
}

inline std::string hex(int64_t v, int bits) {
  std::ostringstream out;
  out << "0x" << std::hex << (static_cast<uint64_t>(v) & ((uint64_t{1} << bits) - 1));
  return out.str();
}

}  // namespace sweep
