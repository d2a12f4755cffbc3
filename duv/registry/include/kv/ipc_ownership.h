// Whether a System V object may be trusted: this user created and owns it,
// and neither group nor others may use it; and the opening of a segment
// that only such a user may share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::registry {

bool private_to_this_user(std::uint32_t owner, std::uint32_t creator, std::uint32_t mode);
bool semaphore_private_to_this_user(int id);
bool segment_private_to_this_user(int id);

// shmget of a new segment of `size` bytes under `key`, or of the existing one
// when this user alone may use it; -1 otherwise. `created` tells which.
int open_private_segment(std::int32_t key, std::size_t size, bool& created);

}  // namespace kv::registry
