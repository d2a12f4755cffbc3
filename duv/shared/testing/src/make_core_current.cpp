#include "kv/testing/make_core_current.h"

#include <algorithm>

#include "kv/current_core.h"

namespace kv::testing {

// select_core switches only between at least two cores.
void make_core_current(std::uint32_t n) {
  const auto needed = std::max<std::int32_t>(static_cast<std::int32_t>(n), 2);
  if (get_core_count() < needed) set_core_count(needed);
  select_core(static_cast<std::uint8_t>(n));
}

}  // namespace kv::testing
