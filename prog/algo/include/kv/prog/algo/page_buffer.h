// The programming engine's reads of target memory: byte, word and long
// reads under the loaded algorithm's address rules (valid ranges, paging, a
// fixed read address), served while the buffer is enabled from 16 pages
// that are filled with whole block reads. A byte the target refuses at every
// access width reads as kUnreadableMarker.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kv/prog/algo/algorithm_options.h"
#include "kv/prog/seam.h"

namespace kv::prog::algo {

inline constexpr std::uint16_t kUnreadableMarker = 0x0100;
inline constexpr std::uint16_t kBlankMarker = 0x0101;
inline constexpr std::uint32_t kPageCount = 16;
inline constexpr std::uint32_t kMaxPageSize = 4096;
inline constexpr std::uint32_t kDefaultPageSize = 1024;
// At most this many pages in one block read, for a caller that reads on (buffered_run).
inline constexpr std::uint32_t kPagesPerRead = 8;

struct PageReadRules {
  // Offsets from module_start; empty: every address is valid.
  std::vector<AddressRange> ranges;
  std::uint32_t module_start = 0;
  std::uint32_t module_size = 0;
  AddressPaging paging;
  bool fixed_read = false;
  std::uint32_t fixed_read_address = 0;
};

// The loaded algorithm's steps around a target read (a running algorithm
// may switch a page register); by default nothing runs.
class ModuleReadSteps {
 public:
  virtual ~ModuleReadSteps() = default;
  virtual void before_read(std::uint32_t address, std::uint32_t page_register) = 0;
  virtual void after_read() = 0;
  // FALSE when neither step does anything: a read may then span several pages.
  virtual bool acts_on_reads() const { return true; }
};
ModuleReadSteps& module_read_steps();
ModuleReadSteps* set_module_read_steps(ModuleReadSteps* steps);
using ScopedModuleReadSteps = ScopedSeam<ModuleReadSteps, set_module_read_steps>;

void set_page_read_rules(PageReadRules rules);
const PageReadRules& page_read_rules();

// The byte in bits 0-7, kUnreadableMarker, or kBlankMarker outside every valid range.
std::uint16_t getmem_prim(std::uint32_t address);
// getmem_prim's bytes from `address` on, as far as one buffered page holds
// them readable and inside one valid range: for reading many bytes in a row.
// Empty where getmem_prim must answer (no buffer, a byte outside every valid
// range or unreadable). Good until the next read or invalidation. A caller
// that will read `wanted` bytes from `address` on lets a missing page come
// with the pages after it in one block read.
std::span<const std::uint8_t> buffered_run(std::uint32_t address, std::uint32_t wanted = 0);
// In the target's byte order. 0 when a direct read fails; through the
// buffer an unreadable byte counts 0. Either way page_read_failed() says so.
std::uint16_t cached_read_word(std::uint32_t address);
std::uint32_t cached_read_long(std::uint32_t address);
// Whether the last word or long read met a byte it could not read.
bool page_read_failed();

void invalidate_page_buffer();
bool page_buffer_enabled();
void set_page_buffer_enabled(bool on);
// The smallest power of two from 2 up that is not below the request, at
// most 4096; the buffer becomes invalid.
void set_page_size(std::uint32_t requested);
std::uint32_t page_size();
std::uint32_t page_mask();

bool target_is_big_endian();
void set_target_is_big_endian(bool on);

}  // namespace kv::prog::algo
