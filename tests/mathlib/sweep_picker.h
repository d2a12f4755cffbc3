// Operands for the sweeps of the stateful families (controllers, filters):
// edge values mixed into uniform ones, from the fixed seed.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sweep.h"

namespace sweep {

// One in eight from the edge corpus, the
// rest uniform, from a fixed seed.
class Picker {
 public:
  explicit Picker(uint64_t stream) : random_(kSeed + stream), edges16_(corpus(16)), edges32_(corpus(32)) {}
  int64_t pick(int bits) {
    const auto& edges = bits == 16 ? edges16_ : edges32_;
    if (random_() % 8 == 0) return edges[random_() % edges.size()];
    return static_cast<int64_t>(random_() >> (64 - bits)) - (int64_t{1} << (bits - 1));
  }
  int in(int lo, int hi) { return lo + static_cast<int>(random_() % static_cast<uint64_t>(hi - lo + 1)); }

 private:
  std::mt19937_64 random_;
  std::vector<int64_t> edges16_, edges32_;
};

}  // namespace sweep
