// Whether a System V object may be trusted: this user created and owns it,
// and neither group nor others may use it.
#pragma once

#include <cstdint>

namespace kv::registry {

bool private_to_this_user(std::uint32_t owner, std::uint32_t creator, std::uint32_t mode);

}  // namespace kv::registry
