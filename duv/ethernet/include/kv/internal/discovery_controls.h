// Test-only control of network discovery.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::ethernet::internal {

// From now on a collection waits at least wait_ms and ends as soon as
// `answers` devices have sent their texts. Tests know how many emulated programmers
// they started; on a loaded machine their answers can take longer than the
// product's short wait.
void set_discovery_wait(std::uint32_t wait_ms, std::size_t answers);

}  // namespace kv::ethernet::internal
