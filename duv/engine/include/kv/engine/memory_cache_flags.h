// The two flags of the memory cache that the host and the exports reach: the
// lines-valid flag (FALSE makes every cached line stale) and the enabled
// flag. The cache itself (kv/engine/memory_cache.h) builds on them;
// init_interface hands the four procedures below to the host through its
// interface-state record.
#pragma once

#include <cstdint>

namespace kv::engine {

bool cache_lines_valid();
void set_cache_lines_valid(bool valid);
bool cache_enabled_flag();
// Also makes every line stale.
void set_cache_enabled_flag(bool enabled);

// Counts the times the lines were made stale. The cache drops its lines when
// the count moved since its last read, so a host that sets the flag TRUE
// again after an invalidation cannot bring stale lines back.
std::uint32_t cache_invalidation_count();

// The record's procedure fields (one-byte booleans).
std::uint8_t cache_valid();
void cache_set_valid(std::uint8_t valid);
std::uint8_t cache_enabled();
void cache_set_enabled(std::uint8_t enabled);

}  // namespace kv::engine
