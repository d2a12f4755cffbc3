// Test support of the block suites.
#include "block_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sftest {

std::string plugin_path(const std::string& name, int width) {
  return std::string(SIMBLOCKS_LINUX_DIR) + "/w" + std::to_string(width) + "/" + name + ".mexa64";
}

std::string test_block_path(const std::string& name) {
  return std::string(SIMBLOCKS_TEST_BLOCK_DIR) + "/" + name + ".mexa64";
}

std::unique_ptr<LoadedBlock> compiled_block(const std::string& name, int width,
                                            const std::vector<sfhost::Matrix>& params) {
  auto block = std::make_unique<LoadedBlock>(plugin_path(name, width));
  block->host.set_params(params);
  sfhost::Outcome outcome = block->host.compile();
  EXPECT_TRUE(outcome.ok) << name << " w" << width << ": " << outcome.error;
  if (!outcome.ok) return nullptr;
  return block;
}

std::vector<BlockListEntry> block_list() {
  std::ifstream file(std::string(SIMBLOCKS_LINUX_DIR) + "/blocks.txt");
  std::vector<BlockListEntry> list;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    BlockListEntry entry;
    if (!(words >> entry.name)) continue;
    int width;
    while (words >> width) entry.widths.push_back(width);
    list.push_back(entry);
  }
  return list;
}

}  // namespace sftest
