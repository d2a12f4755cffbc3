// oxvec_compare BUILD REFERENCE...: compares a build's golden-vector file with
// the reference builds' files, in order of precedence; exit 0 when they agree.
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "vector_compare.h"

namespace {

// Parses the build's file and every reference, lets compare_vectors judge them, and prints the
// skipped groups, a capped list of differences and the line totals. The exit status is 2 for wrong
// usage or an unreadable file, 1 for a difference and 0 for agreement, so a script can tell a
// failed comparison from one that never ran.
constexpr size_t kShownDifferences = 20;

bool read_file(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: oxvec_compare BUILD REFERENCE...\n";
    return 2;
  }
  std::vector<oxvec::VectorFile> files;
  for (int i = 1; i < argc; ++i) {
    std::string text;
    if (!read_file(argv[i], text)) {
      std::cerr << "oxvec_compare: cannot read " << argv[i] << "\n";
      return 2;
    }
    files.push_back(oxvec::parse_vectors(text));
  }
  // The build comes first on the command line, so it is copied out before erase moves the
  // references down; their remaining order is the precedence that compare_vectors sees.
  oxvec::VectorFile build = files.front();
  files.erase(files.begin());
  auto result = oxvec::compare_vectors(files, build);
  for (const auto& group : result.skipped_groups)
    std::cout << "skipped group " << group << " (a tag the build or a reference lacks)\n";
  for (size_t i = 0; i < result.differences.size() && i < kShownDifferences; ++i)
    std::cout << result.differences[i] << "\n";
  if (result.differences.size() > kShownDifferences)
    std::cout << "... " << result.differences.size() - kShownDifferences << " more differences\n";
  std::cout << result.exact_lines << " exact lines, " << result.float_lines << " float lines compared: "
            << (result.ok() ? "the build agrees with the references"
                            : "the build DIFFERS from the references")
            << "\n";
  return result.ok() ? 0 : 1;
}
