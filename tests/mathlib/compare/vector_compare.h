// Compares the golden-vector output of a build with reference builds (the
// host, then the simulation build): the lines of the exact (F16/F32) results
// byte for byte, float results within the units in the last place that the
// reference line allows. Each group is compared with the first reference that
// has it, so a group of a build variant (a file with a tag the host lacks) is
// checked against the reference that has the tag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oxvec {

struct Group {
  std::string name;
  std::vector<std::string> needs;  // build tags the group's file needs
  std::vector<std::string> lines;
};

struct VectorFile {
  std::vector<std::string> tags;  // the build's tags
  std::vector<Group> groups;
  bool ended = false;                 // the runner reached its last line
  std::vector<std::string> problems;  // format errors and lines reporting an error
};

VectorFile parse_vectors(std::string_view text);

struct Comparison {
  std::vector<std::string> differences;
  std::vector<std::string> skipped_groups;  // absent on one side for want of a tag
  size_t exact_lines = 0;
  size_t float_lines = 0;
  bool ok() const { return differences.empty(); }
};

Comparison compare_vectors(const std::vector<VectorFile>& references, const VectorFile& build);

// Distance in units in the last place between two floats given as bits;
// equal NaNs are 0 apart, a NaN and a number infinitely far.
unsigned long long ulp_distance(unsigned reference_bits, unsigned build_bits);

}  // namespace oxvec
