// The programming library's assembly installs every hook that the debug
// library's does (the rows of common_hook_table.cpp), with its own update
// check at the first probe contact.
#include "kv/prog/programming_library.h"

#include <gtest/gtest.h>

#include <vector>

#include "common_hook_table.h"
#include "kv/probe/probe_hooks.h"

namespace {

using assemblytest::Hook;

TEST(ProgrammingLibraryAssembly, InstallsEveryHookTheDebugLibraryInstalls) {
  std::vector<Hook> hooks = assemblytest::common_hooks();
  hooks.push_back({"the first probe contact runs this library's update check",
                   [] { return static_cast<bool>(kv::probe::probe_layer_hooks().check_firmware_update); }});
  assemblytest::expect_installed_by(hooks, kv::prog::assemble_programming_library);
}

}  // namespace
