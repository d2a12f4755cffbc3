// One access of 1, 2 or 4 bytes through the back end, bypassing the memory
// cache, with the bytes of a host buffer in target memory order.
#pragma once

#include <cstdint>

namespace kv::engine {

constexpr bool is_single_access_size(std::uint32_t count) { return count == 1 || count == 2 || count == 4; }

// FALSE when the back end reports the access failed.
bool read_single(std::uint32_t address, std::uint32_t size, std::uint8_t* bytes);
// Makes the cache stale.
bool write_single(std::uint32_t address, std::uint32_t size, const std::uint8_t* bytes);

}  // namespace kv::engine
