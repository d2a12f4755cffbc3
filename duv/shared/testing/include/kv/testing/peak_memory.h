// How much a piece of code raises the peak resident size, measured in a
// forked child so that the parent's earlier peaks do not hide it. `warm_up`
// runs first and is not counted (it touches the pages every call touches).
//
//   const std::int64_t kib = kv::testing::peak_growth_in_child_kib([] {}, [] { read_big_file(); });
//   EXPECT_LT(kib, 1024);
#pragma once

#include <cstdint>
#include <functional>

namespace kv::testing {

// KiB the peak grew by in the child; -1 when the child could not be run or
// did not report.
std::int64_t peak_growth_in_child_kib(const std::function<void()>& warm_up,
                                      const std::function<void()>& body);

}  // namespace kv::testing
