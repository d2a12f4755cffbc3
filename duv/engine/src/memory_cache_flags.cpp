#include "kv/engine/memory_cache_flags.h"

#include "kv/unit_state.h"

namespace kv::engine {
namespace {

struct CacheFlags {
  bool lines_valid = false;
  bool enabled = true;
};

CacheFlags& state() {
  static UnitState<CacheFlags> s;
  return *s;
}

}  // namespace

bool cache_lines_valid() { return state().lines_valid; }
void set_cache_lines_valid(bool valid) { state().lines_valid = valid; }
bool cache_enabled_flag() { return state().enabled; }

void set_cache_enabled_flag(bool enabled) {
  state().enabled = enabled;
  state().lines_valid = false;
}

std::uint8_t cache_valid() { return cache_lines_valid() ? 1 : 0; }
void cache_set_valid(std::uint8_t valid) { set_cache_lines_valid(valid != 0); }
std::uint8_t cache_enabled() { return cache_enabled_flag() ? 1 : 0; }
void cache_set_enabled(std::uint8_t enabled) { set_cache_enabled_flag(enabled != 0); }

}  // namespace kv::engine
