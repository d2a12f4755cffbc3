// The hooks that the debug and the programming library install alike (the
// assembly's common routine), each seen doing its job. Both libraries' tests
// run every row: before the assembly the hook is missing, after it in place.
#pragma once

#include <functional>
#include <vector>

namespace assemblytest {

struct Hook {
  const char* what;
  std::function<bool()> works;
};

std::vector<Hook> common_hooks();

// Each hook fails before `assemble` runs and works after it, every row in a
// fresh sandbox.
void expect_installed_by(const std::vector<Hook>& hooks, const std::function<void()>& assemble);

}  // namespace assemblytest
