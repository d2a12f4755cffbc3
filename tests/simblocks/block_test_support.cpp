// Test support of the block suites.
#include "block_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plan_params.h"

namespace sftest {

// Only builds the name: KORA_Abs_SF_FLT in width 64 gives w64/KORA_Abs_SF_FLT.mexa64 under the
// build folder. Whether the file exists is left to the caller, so a test can also ask for its
// absence.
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
  // An ASSERT macro needs a void function, so the failure is recorded here and the null pointer
  // tells the caller to stop.
  EXPECT_TRUE(outcome.ok) << name << " w" << width << ": " << outcome.error;
  if (!outcome.ok) return nullptr;
  return block;
}

void expect_port_types(const std::string& name, const std::vector<int>& params,
                       const std::vector<int>& inputs, const std::vector<int>& outputs) {
  std::vector<int> widths;
  for (const BlockListEntry& entry : block_list())
    if (entry.name == name) widths = entry.widths;
  // A name that is not listed leaves widths empty; without this check the loop would run zero
  // times and the test would pass without looking at a block.
  ASSERT_FALSE(widths.empty()) << name << " is not in the build list";
  for (int width : widths) {
    auto block = compiled_block(name, width, model_param_values(name));
    ASSERT_TRUE(block);
    const sfhost::Declarations& d = block->host.declarations();
    std::vector<int> got_params, got_inputs, got_outputs;
    for (const sfhost::RuntimeParam& param : d.runtime) got_params.push_back(param.type_id);
    for (const sfhost::PortDecl& port : d.inputs) {
      got_inputs.push_back(port.type_id);
      EXPECT_EQ(port.width, 1) << name;
    }
    for (const sfhost::PortDecl& port : d.outputs) {
      got_outputs.push_back(port.type_id);
      EXPECT_EQ(port.width, 1) << name;
    }
    // Comparing whole vectors checks the number and order of the ports as well as their types.
    EXPECT_EQ(got_params, params) << name << " w" << width << " parameters";
    EXPECT_EQ(got_inputs, inputs) << name << " w" << width << " inputs";
    EXPECT_EQ(got_outputs, outputs) << name << " w" << width << " outputs";
  }
}

// Reads the file anew on each call. A file that can't be opened gives an empty list and no error,
// so callers have to check for that.
std::vector<BlockListEntry> block_list() {
  std::ifstream file(std::string(SIMBLOCKS_LINUX_DIR) + "/blocks.txt");
  std::vector<BlockListEntry> list;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    BlockListEntry entry;
    // A blank line has no first word and is skipped; "NAME 64 32" gives the widths {64, 32}.
    if (!(words >> entry.name)) continue;
    int width;
    while (words >> width) entry.widths.push_back(width);
    list.push_back(entry);
  }
  return list;
}

std::vector<int> block_widths(const std::string& name) {
  for (const BlockListEntry& entry : block_list())
    if (entry.name == name) return entry.widths;
  return {};
}

}  // namespace sftest
