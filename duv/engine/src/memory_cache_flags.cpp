/*
 * Keeps whether the cached memory lines may be used and whether caching is on, along with a count
 * that grows at each invalidation, so that a reader can notice one even after the flag was set
 * again.
 */
#include "kv/engine/memory_cache_flags.h"

#include "kv/unit_state.h"

namespace kv::engine {
namespace {

struct CacheFlags {
  bool lines_valid = false;
  bool enabled = true;
  std::uint32_t invalidations = 0;
};

CacheFlags& state() {
  static UnitState<CacheFlags> s;
  return *s;
}

void make_lines_stale() {
  state().lines_valid = false;
  ++state().invalidations;
}

}  // namespace

bool cache_lines_valid() { return state().lines_valid; }

void set_cache_lines_valid(bool valid) {
  if (valid)
    state().lines_valid = true;
  else
    make_lines_stale();
}

bool cache_enabled_flag() { return state().enabled; }

void set_cache_enabled_flag(bool enabled) {
  state().enabled = enabled;
  // The lines go stale on switching either way, even if the setting stays the same.
  make_lines_stale();
}

std::uint32_t cache_invalidation_count() { return state().invalidations; }

std::uint8_t cache_valid() { return cache_lines_valid() ? 1 : 0; }
void cache_set_valid(std::uint8_t valid) { set_cache_lines_valid(valid != 0); }
std::uint8_t cache_enabled() { return cache_enabled_flag() ? 1 : 0; }
void cache_set_enabled(std::uint8_t enabled) { set_cache_enabled_flag(enabled != 0); }

}  // namespace kv::engine
