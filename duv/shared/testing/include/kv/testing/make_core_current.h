// A test's way to a current core: the core count is raised to n (at least 2)
// when it is lower, then select_core(n), so the back end's switch runs as in
// product code.
#pragma once

#include <cstdint>

namespace kv::testing {

void make_core_current(std::uint32_t n);

}  // namespace kv::testing
