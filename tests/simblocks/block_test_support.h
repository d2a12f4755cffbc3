// Loading the Linux build of a block into the test host, and the block list
// of the build.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "block_host.h"
#include "plugin_library.h"

namespace sftest {

// The Linux plug-in of a block in a width (64 or 32).
std::string plugin_path(const std::string& name, int width);
// A test block of tests/simblocks/blocks.
std::string test_block_path(const std::string& name);

// A plug-in and a host for it.
struct LoadedBlock {
  explicit LoadedBlock(const std::string& path) : plugin(path), host(plugin.entry(), plugin.base_name()) {}
  sfhost::PluginLibrary plugin;
  sfhost::BlockHost host;
};

// Loads the block, gives it its dialog values and runs the full pass; the
// test fails (and the pointer is empty) when the pass fails.
std::unique_ptr<LoadedBlock> compiled_block(const std::string& name, int width,
                                            const std::vector<sfhost::Matrix>& params = {});

// In every width of the block: the run-time parameters', inputs' and
// outputs' data types (all ports of width 1).
void expect_port_types(const std::string& name, const std::vector<int>& params,
                       const std::vector<int>& inputs, const std::vector<int>& outputs);

struct BlockListEntry {
  std::string name;
  std::vector<int> widths;
};
// blocks.cmake as the build saw it.
std::vector<BlockListEntry> block_list();
// The widths a block is built for; empty for a block not in the list.
std::vector<int> block_widths(const std::string& name);

}  // namespace sftest
