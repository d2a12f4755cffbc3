/*
 * Answers reads of target memory either directly from the core or from a set of cached lines, and
 * passes writes straight on to the core. A read first reduces its address to the target's range; a
 * cached word or long is then composed byte by byte, and a byte that is in no line causes a whole
 * line to be filled. Failures are reported through the shared memory error flag, and for single
 * bytes also through kUnreadableByte. Writes and changes of the line size mark the lines stale,
 * but they are dropped only at the next cached read, by drop_stale_lines.
 */
#include "kv/engine/memory_cache.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/unit_state.h"

namespace kv::engine {
namespace {

using arm::memory_error_flag;
using arm::set_memory_error_flag;

constexpr std::uint32_t kDefaultLineSize = 64;
// One past the last 32-bit address, held in 64 bits so that 0xFFFFFFFF + 1 can be told from
// address 0.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

struct Line {
  std::array<std::uint8_t, kMaxCacheLineSize> data{};
  std::bitset<kMaxCacheLineSize> unreadable;
  bool valid = false;
  std::uint32_t base = 0;
};

struct BlockBuffer {
  std::array<std::uint8_t, kMaxCacheLineSize> bytes{};
  std::array<std::uint8_t, kMaxCacheLineSize> errors{};
};

struct CacheState {
  std::array<Line, kCacheLineCount> lines;
  std::uint32_t line_size = kDefaultLineSize;
  // Must match line_size, which is a power of two: 64 gives 0xFFFFFFC0, so address 0x1234 belongs
  // to the line based at 0x1200.
  std::uint32_t address_mask = ~(kDefaultLineSize - 1);
  // The line filled last; the next fill takes the one after it.
  std::uint32_t current_line = kCacheLineCount - 1;
  // Only a hint: line_holding checks the line's valid flag and base before it trusts this index,
  // so it need not be reset when lines are dropped.
  std::uint32_t last_hit = 0;
  // What the lines were filled under: a change of either makes them stale.
  std::uint32_t seen_invalidations = 0;
  std::uint32_t seen_core = 0;
  BlockBuffer fill;
  BlockBuffer retry;
  std::uint32_t last_data_value = 0;
  bool big_endian = false;
};

CacheState& state() {
  static UnitState<CacheState> s;
  return *s;
}

// While the target runs nothing comes from the cache, whatever the caller allows.
bool served_from_cache(CacheUse use) {
  return use == CacheUse::allowed && cache_enabled_flag() && !run_in_progress();
}

// The flag alone would not do: cache_set_valid can turn it on again after an invalidation and
// before the next read, and then only the changed count shows that the lines are old. A switch to
// another core drops them too.
void drop_stale_lines() {
  CacheState& s = state();
  const std::uint32_t invalidations = cache_invalidation_count();
  const std::uint32_t core = arm_current_core();
  if (cache_lines_valid() && s.seen_invalidations == invalidations && s.seen_core == core) return;
  for (Line& line : s.lines) line.valid = false;
  s.current_line = kCacheLineCount - 1;
  s.seen_invalidations = invalidations;
  s.seen_core = core;
}

// Runs of reads stay in one line: the line of the last hit is asked first.
Line* line_holding(std::uint32_t base) {
  CacheState& s = state();
  Line& last = s.lines[s.last_hit];
  if (last.valid && last.base == base) return &last;
  for (std::uint32_t n = 0; n < kCacheLineCount; ++n) {
    if (!s.lines[n].valid || s.lines[n].base != base) continue;
    s.last_hit = n;
    return &s.lines[n];
  }
  return nullptr;
}

bool any_error(const BlockBuffer& block, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (block.errors[i] != 0) return true;
  return false;
}

// A read that fails without naming its bytes (no core family answers) loses them all.
void read_block(std::uint32_t base, std::uint32_t count, std::uint32_t access_size, BlockBuffer& into) {
  // The buffers are reused, so marks left by an earlier block could otherwise pass for failures of
  // this one.
  into.errors.fill(0);
  if (!arm::arm_get_data_block(base, count, access_size, into.bytes.data(), into.errors.data()) &&
      !any_error(into, count))
    std::fill_n(into.errors.begin(), count, std::uint8_t{1});
}

// Longword accesses first; only the bytes that failed take the values of
// the narrower retries, so a line that reads whole keeps its single read.
void fill_line(Line& line, std::uint32_t base) {
  CacheState& s = state();
  const std::uint32_t size = s.line_size;
  read_block(base, size, 4, s.fill);
  for (std::uint32_t access_size : {2u, 1u}) {
    if (!any_error(s.fill, size)) break;
    read_block(base, size, access_size, s.retry);
    for (std::uint32_t i = 0; i < size; ++i) {
      // Bytes already read keep their first value, and bytes that fail again keep their mark. If
      // bytes 8 to 11 fail as a longword and 8 and 9 succeed as a halfword, the byte pass can only
      // add 10 and 11.
      if (s.fill.errors[i] == 0 || s.retry.errors[i] != 0) continue;
      s.fill.bytes[i] = s.retry.bytes[i];
      s.fill.errors[i] = 0;
    }
  }
  line.unreadable.reset();
  for (std::uint32_t i = 0; i < size; ++i) {
    line.data[i] = s.fill.bytes[i];
    line.unreadable[i] = s.fill.errors[i] != 0;
  }
  line.base = base;
  // The line is valid even if some or all of its bytes are unreadable; reading such a byte again
  // is answered from the marks, without asking the target, until the lines go stale.
  line.valid = true;
}

// The error flag is the only sign of failure here, so it is cleared first. A failed read leaves
// last_data_value as it was.
std::uint16_t read_target_byte(std::uint32_t address) {
  set_memory_error_flag(false);
  const std::uint8_t value = arm::arm_read_data_byte(address);
  if (memory_error_flag()) return kUnreadableByte;
  state().last_data_value = value;
  return value;
}

std::uint16_t read_cached_byte(std::uint32_t address) {
  CacheState& s = state();
  drop_stale_lines();
  const std::uint32_t base = address & s.address_mask;
  Line* line = line_holding(base);
  const bool miss = line == nullptr;
  if (miss) {
    // Lines are replaced in turn, however recently they were used.
    s.current_line = (s.current_line + 1) % kCacheLineCount;
    line = &s.lines[s.current_line];
    fill_line(*line, base);
    // Without this the next cached read would find the flag off and drop the line just filled.
    set_cache_lines_valid(true);
  }
  const std::uint32_t offset = address - base;
  const bool failed = line->unreadable[offset];
  // The fill may have met errors elsewhere in the line; only the byte asked for decides the flag,
  // and a good byte clears it.
  set_memory_error_flag(failed);
  if (failed) return kUnreadableByte;
  if (miss) s.last_data_value = line->data[offset];
  return line->data[offset];
}

// A byte past the end of the address space is never read: it counts as unreadable.
std::uint8_t composed_byte(std::uint64_t address, bool& failed) {
  if (address >= kAddressSpaceEnd) {
    failed = true;
    return 0;
  }
  // Each byte is reduced on its own, so a value may wrap at the top of a smaller target: with a
  // highest address of 0xFFFF, the byte after 0xFFFF comes from 0.
  const std::uint16_t value = read_cached_byte(reduced_target_address(static_cast<std::uint32_t>(address)));
  failed = failed || value == kUnreadableByte;
  return static_cast<std::uint8_t>(value);
}

// The more significant part is read first in either byte order.
std::uint16_t composed_word(std::uint64_t address, bool& failed) {
  // In little-endian order the high byte lies at the higher address: 0x34 at 0x100 and 0x12 at
  // 0x101 give 0x1234.
  const bool big = state().big_endian;
  const std::uint16_t high = composed_byte(big ? address : address + 1, failed);
  const std::uint16_t low = composed_byte(big ? address + 1 : address, failed);
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint32_t composed_long(std::uint64_t address, bool& failed) {
  const bool big = state().big_endian;
  const std::uint32_t high = composed_word(big ? address : address + 2, failed);
  const std::uint32_t low = composed_word(big ? address + 2 : address, failed);
  return high << 16 | low;
}

template <typename Value, typename TargetRead, typename Compose>
Value read_composed(std::uint32_t address, CacheUse use, TargetRead target_read, Compose compose) {
  address = reduced_target_address(address);
  // Returns before the error flag is touched, so the 0 is not marked as a failure. A bypassed read
  // still goes to the target during a run.
  if (run_in_progress() && use == CacheUse::allowed) return 0;
  CacheState& s = state();
  if (!served_from_cache(use)) {
    set_memory_error_flag(false);
    const Value value = target_read(address);
    if (memory_error_flag()) return 0;
    s.last_data_value = value;
    return value;
  }
  bool failed = false;
  const Value value = compose(address, failed);
  set_memory_error_flag(failed);
  s.last_data_value = value;
  return value;
}

// Clearing the flag first means that afterwards it speaks for this write alone. All lines go
// stale, not just the one written to, and also when the write failed.
template <typename Write>
void write_through(Write write) {
  set_memory_error_flag(false);
  write();
  set_cache_lines_valid(false);
}

}  // namespace

std::uint32_t reduced_target_address(std::uint32_t address) {
  const std::uint32_t highest = highest_target_address();
  // Here highest + 1 would overflow to 0 and the remainder would divide by zero. Otherwise
  // addresses wrap: with a highest address of 0xFFFF, 0x12345 becomes 0x2345.
  if (highest == 0xFFFFFFFF) return address;
  return address % (highest + 1);
}

std::uint16_t read_memory_byte(std::uint32_t address, CacheUse use) {
  address = reduced_target_address(address);
  return served_from_cache(use) ? read_cached_byte(address) : read_target_byte(address);
}

std::uint16_t getmem_prim(std::uint32_t address) { return read_memory_byte(address, CacheUse::allowed); }

std::uint16_t read_memory_word(std::uint32_t address, CacheUse use) {
  return read_composed<std::uint16_t>(address, use, arm::arm_read_data_word, composed_word);
}

std::uint32_t read_memory_long(std::uint32_t address, CacheUse use) {
  return read_composed<std::uint32_t>(address, use, arm::arm_read_data_long, composed_long);
}

std::uint16_t cached_read_word(std::uint32_t address) { return read_memory_word(address, CacheUse::allowed); }
std::uint32_t cached_read_long(std::uint32_t address) { return read_memory_long(address, CacheUse::allowed); }

// False means only that a run blocked the write; a write that the target failed still returns true
// and shows in the memory error flag.
bool cached_write_byte(std::uint32_t address, std::uint8_t value) {
  if (run_in_progress()) return false;
  write_through([&] { arm::arm_write_data_byte(address, value); });
  return true;
}

void cached_write_word(std::uint32_t address, std::uint16_t value) {
  write_through([&] { arm::arm_write_data_word(address, value); });
}

void cached_write_long(std::uint32_t address, std::uint32_t value) {
  write_through([&] { arm::arm_write_data_long(address, value); });
}

// Rounds up to a power of two, with 2 as the least, and stops growing at kMaxCacheLineSize. A
// request of 48 gives size 64 and shift 6, hence the mask 0xFFFFFFC0.
void set_cache_line_size(std::uint32_t requested) {
  std::uint32_t size = 2;
  std::uint32_t shift = 1;
  while (size < requested && size < kMaxCacheLineSize) {
    size <<= 1;
    ++shift;
  }
  CacheState& s = state();
  s.line_size = size;
  s.address_mask = 0xFFFFFFFFu << shift;
  // Lines filled under the old size have bases and extents that do not fit the new mask.
  set_cache_lines_valid(false);
}

std::uint32_t cache_line_size() { return state().line_size; }
std::uint32_t last_data_value() { return state().last_data_value; }
bool target_big_endian() { return state().big_endian; }
void set_target_big_endian(bool big_endian) { state().big_endian = big_endian; }

}  // namespace kv::engine
