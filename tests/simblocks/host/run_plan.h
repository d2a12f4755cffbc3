// Runs of block plug-ins from a plan, with output that two builds of the
// same blocks (the Linux plug-ins here, the Windows ones under wine) must
// print alike. A plan line:
//
//   BLOCK steps=N seed=S [P1 P2 ...]
//
// loads <folder>/BLOCK<extension>, runs the sizes-only pass and the full
// pass with the dialog values P1 ... (a number, or a row "1,2,3"), prints
// the block sheet, then N steps with seeded random inputs of the declared
// types, each input and output as the bytes of its port. '#' starts a
// comment line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "block_host.h"

namespace sfhost {

struct PlanRun {
  std::string block;
  int steps = 1;
  uint64_t seed = 1;
  std::vector<Matrix> params;
};

// Throws std::invalid_argument naming the bad line.
std::vector<PlanRun> parse_plan(std::istream& plan);

// Fills every input with seeded values of its declared type: integers over
// their whole range, single in [-1, 1), boolean 0 or 1.
class InputSource {
 public:
  explicit InputSource(uint64_t seed) : state_(seed != 0 ? seed : 1) {}
  void fill(BlockHost& host);

 private:
  uint64_t next();
  uint64_t state_;
};

// Runs one plan line and prints it; answers false when a pass or step failed.
bool run_plan_line(const PlanRun& run, const std::string& folder, const std::string& extension,
                   std::ostream& out);

}  // namespace sfhost
