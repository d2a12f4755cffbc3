#include "kv/prog/algo/page_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/unit_state.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::uint32_t kStatusWords = kMaxPageSize / 16;

struct Page {
  std::array<std::uint8_t, kMaxPageSize> data{};
  // Bit 15 - (i mod 16) of word i / 16 is set when byte i could not be read.
  std::array<std::uint16_t, kStatusWords> status{};
  bool valid = false;
  std::uint32_t base = 0;

  bool unreadable(std::uint32_t offset) const { return (status[offset / 16] >> (15 - offset % 16)) & 1u; }
  void mark_unreadable(std::uint32_t offset) {
    status[offset / 16] = static_cast<std::uint16_t>(status[offset / 16] | (1u << (15 - offset % 16)));
  }
  // The first offset from `offset` up to `end` that could not be read, else
  // `end`; a status word of 0 passes its 16 bytes at once.
  std::uint32_t first_unreadable(std::uint32_t offset, std::uint32_t end) const {
    while (offset < end) {
      if (offset % 16 == 0 && status[offset / 16] == 0) {
        offset += 16;
      } else if (unreadable(offset)) {
        return offset;
      } else {
        ++offset;
      }
    }
    return end;
  }
};

struct PageBufferState {
  std::array<Page, kPageCount> pages{};
  // Clearing this drops all pages lazily: the next buffered_read resets the page flags and
  // restarts the replacement order.
  bool valid = false;
  bool enabled = true;
  // The slot filled last. It is advanced before use, so starting at the last index makes slot 0
  // the first one filled.
  std::uint8_t replacement = kPageCount - 1;
  // The page of the last buffered read: reads in a row hit it.
  std::uint8_t last_hit = 0;
  std::uint32_t size = kDefaultPageSize;
  std::uint32_t mask = ~(kDefaultPageSize - 1);
  PageReadRules rules;
  bool big_endian = false;
  // Set by failing reads but cleared only at the start of cached_read_word and cached_read_long,
  // so it gathers failures over all bytes of one value.
  bool last_read_failed = false;
};

PageBufferState& state() {
  static UnitState<PageBufferState> s;
  return *s;
}

SeamSlot<ModuleReadSteps> steps_slot;

// Hooks around every target access of the buffer; this build has nothing to do there.
void memory_access_prologue() {}
void memory_access_epilogue() {}

// Ranges are offsets from module_start with both ends included, and an empty list allows every
// address. The sums are 64 bits wide so that a range near the top of the address space does not
// wrap.
bool in_valid_range(const PageBufferState& s, std::uint32_t address) {
  const PageReadRules& rules = s.rules;
  if (rules.ranges.empty()) return true;
  const std::uint64_t start = rules.module_start;
  return std::any_of(rules.ranges.begin(), rules.ranges.end(), [&](const AddressRange& range) {
    return start + range.start <= address && address <= start + range.end;
  });
}

bool inside_module(std::uint32_t address) {
  const PageReadRules& rules = state().rules;
  return rules.module_start <= address &&
         static_cast<std::uint64_t>(address) <=
             static_cast<std::uint64_t>(rules.module_start) + rules.module_size;
}

std::uint32_t page_register_of(std::uint32_t address) { return address & state().rules.paging.select_mask; }

// Both read paths translate the same way: paging first, then a fixed read
// address replaces the result for addresses inside the module.
std::uint32_t target_address(std::uint32_t address) {
  const PageReadRules& rules = state().rules;
  if (rules.fixed_read && inside_module(address)) return rules.fixed_read_address;
  if (rules.paging.on) return (address & rules.paging.offset_mask) + rules.paging.page_offset;
  return address;
}

// Prologue, before-read step, the read, after-read step, epilogue.
template <typename Read>
auto around_target_read(std::uint32_t address, Read&& read) {
  memory_access_prologue();
  // The step gets the address the caller asked for and its page select bits; only the read itself
  // gets the translated address.
  module_read_steps().before_read(address, page_register_of(address));
  auto result = read(target_address(address));
  module_read_steps().after_read();
  memory_access_epilogue();
  return result;
}

// Whether any of `count` per-byte flags is set, eight at a time: a page load
// looks at every flag of the bytes it read.
bool any_flag_set(const std::uint8_t* flags, std::uint32_t count) {
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, flags + i, sizeof eight);
    if (eight != 0) return true;
  }
  for (; i < count; ++i) {
    if (flags[i] != 0) return true;
  }
  return false;
}

// `count` pages from `base` on in one block read, each into its slot; bytes
// still flagged are read again at the next narrower width.
void load_pages(Page* const* pages, std::uint32_t count, std::uint32_t base) {
  PageBufferState& s = state();
  const std::uint32_t length = count * s.size;
  std::vector<std::uint8_t> bytes(length), failed(length, 1);
  around_target_read(base, [&](std::uint32_t address) {
    AlgorithmTarget& target = algorithm_target();
    target.read_block(address, length, 4, bytes.data(), failed.data());
    for (std::uint8_t width : {std::uint8_t{2}, std::uint8_t{1}}) {
      if (!any_flag_set(failed.data(), length)) break;
      std::vector<std::uint8_t> retry(length), retry_failed(length, 1);
      target.read_block(address, length, width, retry.data(), retry_failed.data());
      for (std::uint32_t i = 0; i < length; ++i) {
        if (failed[i] != 0 && retry_failed[i] == 0) {
          bytes[i] = retry[i];
          failed[i] = 0;
        }
      }
    }
    return 0;
  });
  for (std::uint32_t k = 0; k < count; ++k) {
    Page& page = *pages[k];
    page.status.fill(0);
    std::copy_n(bytes.begin() + k * s.size, s.size, page.data.begin());
    const std::uint8_t* page_failed = failed.data() + k * s.size;
    if (any_flag_set(page_failed, s.size)) {
      for (std::uint32_t i = 0; i < s.size; ++i) {
        if (page_failed[i] != 0) page.mark_unreadable(i);
      }
    }
    page.base = base + k * s.size;
    page.valid = true;
  }
}

std::uint16_t byte_of(const Page& page, std::uint32_t address) {
  const std::uint32_t offset = address - page.base;
  return page.unreadable(offset) ? kUnreadableMarker : page.data[offset];
}

// Comparing the distance rather than base + size avoids overflow for a page at the top of the
// address space. The base test must come first, or the subtraction would wrap.
bool holds(const PageBufferState& s, const Page& page, std::uint32_t address) {
  return page.valid && page.base <= address && address - page.base < s.size;
}

// Pages after the one at `base` that one read may bring along: the caller
// reads on through them, every byte lies in the module and a valid range,
// none is buffered yet, and no step or translation acts on each page.
std::uint32_t pages_per_read(const PageBufferState& s, std::uint32_t base, std::uint32_t wanted) {
  const PageReadRules& rules = s.rules;
  if (wanted <= s.size || rules.fixed_read || rules.paging.on || module_read_steps().acts_on_reads())
    return 1;
  const std::uint64_t module_end = std::uint64_t{rules.module_start} + rules.module_size;
  const std::uint64_t wanted_end = std::uint64_t{base} + wanted;
  std::uint32_t count = 1;
  for (; count < kPagesPerRead; ++count) {
    const std::uint64_t first = std::uint64_t{base} + std::uint64_t{count} * s.size;
    const std::uint64_t last = first + s.size - 1;
    if (first >= wanted_end || first < rules.module_start || last >= module_end) break;
    const auto page_base = static_cast<std::uint32_t>(first);
    if (!in_valid_range(s, page_base) || !in_valid_range(s, static_cast<std::uint32_t>(last))) break;
    // Stopping at a page already held keeps the same addresses from being buffered in two slots.
    if (std::any_of(s.pages.begin(), s.pages.end(),
                    [&](const Page& page) { return holds(s, page, page_base); }))
      break;
  }
  return count;
}

// On return last_hit names the page holding `address`, which buffered_run relies on. With `wanted`
// left at 0 a miss loads one page.
std::uint16_t buffered_read(PageBufferState& s, std::uint32_t address, std::uint32_t wanted = 0) {
  if (!s.valid) {
    for (Page& page : s.pages) page.valid = false;
    s.replacement = kPageCount - 1;
  }
  if (holds(s, s.pages[s.last_hit], address)) return byte_of(s.pages[s.last_hit], address);
  for (std::uint8_t k = 0; k < kPageCount; ++k) {
    if (!holds(s, s.pages[k], address)) continue;
    s.last_hit = k;
    return byte_of(s.pages[k], address);
  }
  const std::uint32_t base = address & s.mask;
  // `wanted` counts from `address`, so the distance to the page start is added. With 256-byte
  // pages, 0x20 bytes from 0x12F0 become 0x110 from 0x1200, which reaches into a second page.
  const std::uint32_t count = pages_per_read(s, base, wanted + (address - base));
  std::array<Page*, kPagesPerRead> slots{};
  for (std::uint32_t k = 0; k < count; ++k) {
    // Slots are reused in rotation, whatever their last use. They stay distinct within one load
    // only while kPagesPerRead does not exceed kPageCount.
    s.replacement = static_cast<std::uint8_t>((s.replacement + 1) % kPageCount);
    slots[k] = &s.pages[s.replacement];
    if (k == 0) s.last_hit = s.replacement;
  }
  load_pages(slots.data(), count, base);
  s.valid = true;
  return byte_of(s.pages[s.last_hit], address);
}

std::uint32_t direct_read(std::uint32_t address, std::uint8_t width) {
  return around_target_read(address, [&](std::uint32_t target_address) -> std::uint32_t {
    AlgorithmTarget& target = algorithm_target();
    // An error left by an earlier access would otherwise be taken for a failure of this read.
    target.clear_memory_error();
    const std::uint32_t value = target.read_memory(target_address, width);
    if (target.memory_error()) {
      state().last_read_failed = true;
      // A failed byte gives the same marker as a buffered one; wider reads give 0, and
      // last_read_failed tells that apart from a real zero.
      return width == 1 ? kUnreadableMarker : 0;
    }
    return value;
  });
}

// Two halves combined in the target's byte order; an unreadable byte counts 0.
std::uint16_t byte_value(std::uint16_t result) {
  if (result & kUnreadableMarker) {
    state().last_read_failed = true;
    return 0;
  }
  return result;
}

// Bytes 0x12 and 0x34 give 0x1234 on a big-endian target and 0x3412 otherwise.
std::uint16_t word_from_bytes(std::uint32_t address) {
  const std::uint16_t first = byte_value(getmem_prim(address));
  const std::uint16_t second = byte_value(getmem_prim(address + 1));
  return state().big_endian ? static_cast<std::uint16_t>(first << 8 | second)
                            : static_cast<std::uint16_t>(second << 8 | first);
}

}  // namespace

ModuleReadSteps& module_read_steps() { return steps_slot.in_use(algorithm_read_steps()); }

ModuleReadSteps* set_module_read_steps(ModuleReadSteps* steps) { return steps_slot.install(steps); }

void set_page_read_rules(PageReadRules rules) {
  state().rules = std::move(rules);
  state().valid = false;
}

const PageReadRules& page_read_rules() { return state().rules; }

std::uint16_t getmem_prim(std::uint32_t address) {
  // Once per byte of a read-back: the state is looked up once.
  PageBufferState& s = state();
  // An address outside the ranges is answered here, before any page is loaded or the target
  // touched.
  if (!in_valid_range(s, address)) return kBlankMarker;
  if (!s.enabled) return static_cast<std::uint16_t>(direct_read(address, 1));
  return buffered_read(s, address);
}

std::span<const std::uint8_t> buffered_run(std::uint32_t address, std::uint32_t wanted) {
  PageBufferState& s = state();
  if (!s.enabled || !in_valid_range(s, address) ||
      (buffered_read(s, address, wanted) & kUnreadableMarker) != 0)
    return {};
  const Page& page = s.pages[s.last_hit];
  std::uint32_t end = s.size;
  const PageReadRules& rules = s.rules;
  for (const AddressRange& range : rules.ranges) {
    const std::uint64_t first = std::uint64_t{rules.module_start} + range.start;
    const std::uint64_t last = std::uint64_t{rules.module_start} + range.end;
    if (first <= address && address <= last)
      end = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, last + 1 - page.base));
  }
  const std::uint32_t start = address - page.base;
  return {page.data.data() + start, page.first_unreadable(start, end) - start};
}

std::uint16_t cached_read_word(std::uint32_t address) {
  state().last_read_failed = false;
  // With buffering off the word is one target access, and the valid ranges are not consulted.
  if (!state().enabled) return static_cast<std::uint16_t>(direct_read(address, 2));
  return word_from_bytes(address);
}

std::uint32_t cached_read_long(std::uint32_t address) {
  state().last_read_failed = false;
  if (!state().enabled) return direct_read(address, 4);
  const std::uint32_t first = word_from_bytes(address);
  const bool first_failed = state().last_read_failed;
  const std::uint32_t second = word_from_bytes(address + 2);
  state().last_read_failed = state().last_read_failed || first_failed;
  // Little-endian bytes 78 56 34 12 give first = 0x5678 and second = 0x1234, hence 0x12345678.
  return state().big_endian ? (first << 16 | second) : (second << 16 | first);
}

bool page_read_failed() { return state().last_read_failed; }

void invalidate_page_buffer() { state().valid = false; }

bool page_buffer_enabled() { return state().enabled; }

// Pages are kept while buffering is off and served again once it is back on, unless
// invalidate_page_buffer is called in between.
void set_page_buffer_enabled(bool on) { state().enabled = on; }

// Rounds up to a power of two, at least 2 and limited by kMaxPageSize, because the mask can only
// align to such sizes. A request for 300 gives 512 and mask 0xFFFFFE00 where the maximum allows
// it.
void set_page_size(std::uint32_t requested) {
  PageBufferState& s = state();
  std::uint32_t size = 2;
  std::uint32_t shift = 1;
  while (size < requested && size < kMaxPageSize) {
    size <<= 1;
    ++shift;
  }
  s.size = size;
  s.mask = 0xFFFFFFFFu << shift;
  // Loaded pages were filled for the old size, while holds tests against the current one, so they
  // must not be used again.
  s.valid = false;
}

std::uint32_t page_size() { return state().size; }

std::uint32_t page_mask() { return state().mask; }

bool target_is_big_endian() { return state().big_endian; }

// Pages store plain bytes and the order matters only when they are combined, so the buffer stays
// valid.
void set_target_is_big_endian(bool on) { state().big_endian = on; }

}  // namespace kv::prog::algo
