// The complete plug-in set: the build list against the counts of the block
// set per sub-library and width, the two widths of a fractional block
// computing alike, and plug-ins that allocate nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "block_test_support.h"
#include "plan_params.h"
#include "run_plan.h"

namespace {

// The block set per sub-library: its blocks and its files of each width.
// A family still being added is marked pending: its counts are only bounds
// until its blocks land, and the whole set's totals wait for it. When the
// last blocks of a family land, its mark goes.
struct Family {
  const char* prefix;
  int blocks, w64, w32;
  bool pending;
};
const Family kFamilies[] = {
    {"TELVO", 78, 70, 74, false},  {"KORA", 73, 64, 58, false},  {"VOSKA", 21, 18, 20, false},
    {"PELTRA", 18, 14, 18, false}, {"RUNDA", 12, 11, 10, false}, {"SIRNO", 7, 7, 6, false},
};

struct Counts {
  int blocks = 0, w64 = 0, w32 = 0, both = 0;
};

std::map<std::string, Counts> counts_by_family() {
  std::map<std::string, Counts> counts;
  for (const sftest::BlockListEntry& entry : sftest::block_list()) {
    Counts& c = counts[entry.name.substr(0, entry.name.find('_'))];
    bool w64 = std::count(entry.widths.begin(), entry.widths.end(), 64) > 0;
    bool w32 = std::count(entry.widths.begin(), entry.widths.end(), 32) > 0;
    ++c.blocks;
    c.w64 += w64;
    c.w32 += w32;
    c.both += w64 && w32;
  }
  return counts;
}

TEST(PluginSet, EachFamilyHasItsBlocksInEachWidth) {
  std::map<std::string, Counts> counts = counts_by_family();
  std::set<std::string> known;
  for (const Family& f : kFamilies) {
    known.insert(f.prefix);
    const Counts& c = counts[f.prefix];
    if (f.pending) {
      EXPECT_LE(c.blocks, f.blocks) << f.prefix;
      EXPECT_LE(c.w64, f.w64) << f.prefix;
      EXPECT_LE(c.w32, f.w32) << f.prefix;
      std::cout << f.prefix << " (pending): " << c.blocks << " of " << f.blocks << " blocks, " << c.w64
                << " of " << f.w64 << " 64-bit and " << c.w32 << " of " << f.w32 << " 32-bit files\n";
      continue;
    }
    EXPECT_EQ(c.blocks, f.blocks) << f.prefix << " blocks";
    EXPECT_EQ(c.w64, f.w64) << f.prefix << " 64-bit files";
    EXPECT_EQ(c.w32, f.w32) << f.prefix << " 32-bit files";
  }
  for (const auto& [prefix, c] : counts) EXPECT_TRUE(known.count(prefix)) << prefix << " is no sub-library";
}

TEST(PluginSet, TheWholeSetIs209BlocksIn184And186Files) {
  std::string pending;
  for (const Family& f : kFamilies)
    if (f.pending) pending += std::string(pending.empty() ? "" : ", ") + f.prefix;
  if (!pending.empty()) GTEST_SKIP() << "families still pending: " << pending;
  Counts total;
  for (const auto& [prefix, c] : counts_by_family()) {
    total.blocks += c.blocks;
    total.w64 += c.w64;
    total.w32 += c.w32;
    total.both += c.both;
  }
  EXPECT_EQ(total.blocks, 209);
  EXPECT_EQ(total.w64, 184);
  EXPECT_EQ(total.w32, 186);
  EXPECT_EQ(total.both, 161);
}

// The 64-bit and the 32-bit build of a fractional block are the same block:
// on the same plan they print the same sheet and the same outputs. Only the
// 32-bit Q31 division saturates.
TEST(PluginSet, BothWidthsOfAFractionalBlockComputeAlike) {
  int compared = 0;
  for (const sftest::BlockListEntry& entry : sftest::block_list()) {
    std::string suffix = entry.name.substr(entry.name.rfind('_') + 1);
    if (entry.widths.size() != 2 || suffix.find("FLT") != std::string::npos ||
        entry.name == "KORA_Div_SF_F32")
      continue;
    sfhost::PlanRun run{entry.name, 50, entry.name.size() * 13, sftest::model_param_values(entry.name)};
    if (run.params.empty()) {
      sftest::LoadedBlock block(sftest::plugin_path(entry.name, 64));
      block.host.sizes_pass();
      run.params.assign(std::max(block.host.declarations().expected_params, 0), sfhost::scalar(0));
    }
    std::ostringstream printed[2];
    for (int k = 0; k < 2; ++k) {
      std::string width = k == 0 ? "64" : "32";
      EXPECT_TRUE(
          sfhost::run_plan_line(run, std::string(SIMBLOCKS_LINUX_DIR) + "/w" + width, ".mexa64", printed[k]))
          << entry.name << " w" << width << ": " << printed[k].str();
    }
    EXPECT_EQ(printed[0].str(), printed[1].str()) << entry.name;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// A step allocates nothing: no plug-in imports an allocator. One nm run
// lists every plug-in's imports, each line led by its file.
TEST(PluginSet, NoPluginImportsAnAllocator) {
  const std::set<std::string> allocators = {"malloc", "calloc", "realloc",       "free",          "mxCalloc",
                                            "_Znwm",  "_Znam",  "aligned_alloc", "posix_memalign"};
  std::string command = "nm -D --undefined-only -A";
  std::map<std::string, std::set<std::string>> imports;
  for (const sftest::BlockListEntry& entry : sftest::block_list())
    for (int width : entry.widths) {
      std::string path = sftest::plugin_path(entry.name, width);
      command += " '" + path + "'";
      imports[path];
    }
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) listing.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << listing;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t colon = line.find(':');
    std::istringstream words(line.substr(colon + 1));
    std::string kind, symbol;
    if (colon == std::string::npos || !(words >> kind >> symbol)) continue;
    imports[line.substr(0, colon)].insert(symbol.substr(0, symbol.find('@')));
  }
  for (const auto& [path, names] : imports) {
    // Every plug-in reads its call's record through mxGetPr: a listing without it was not read.
    EXPECT_TRUE(names.count("mxGetPr")) << path;
    for (const std::string& name : names) EXPECT_FALSE(allocators.count(name)) << path << " imports " << name;
  }
}

}  // namespace
