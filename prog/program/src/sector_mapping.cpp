#include <string>

#include "kv/kstring.h"
#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/object_image.h"
#include "kv/prog/program/erase_commands.h"
#include "kv/prog/program/program_pipeline.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"

namespace kv::prog::program {
namespace {

using algo::FlashBlock;
using algo::FlashBlockList;
using algo::loaded_algorithm;

// Both ends are inclusive, so sharing a single address counts: 0x400-0x7FF overlaps 0x7FF-0x9FF.
const FlashBlock* first_overlap(const FlashBlockList& blocks, const FlashBlock& entry) {
  for (const FlashBlock& block : blocks)
    if (block.end >= entry.start && block.start <= entry.end) return &block;
  return nullptr;
}

bool refuse(const FlashBlock& block, std::string_view text) {
  write_status_line("");
  write_status_text(std::string(text) + std::string(hex_long(block.start).view()) + "-" +
                    std::string(hex_long(block.end).view()));
  write_status_line("");
  programming_state().error = true;
  // Emptied so that no later step can work from a refused list.
  algo::sector_erase_list().clear();
  return false;
}

}  // namespace

bool map_ranges_to_sectors() {
  FlashBlockList& sectors = algo::sector_erase_list();
  sectors.clear();
  const algo::module_record& m = loaded_algorithm().module;
  for (const FlashBlock& range : algo::erase_ranges()) {
    // The algorithm's sectors are target addresses; the ranges are the user's.
    const std::uint32_t rs = algo::module_address(m, range.start);
    const std::uint32_t re = algo::module_address(m, range.end);
    for (const FlashBlock& sector : algo::flash_sectors()) {
      // Several ranges can start in one sector, which must be entered only once.
      const bool listed = std::any_of(sectors.begin(), sectors.end(),
                                      [&](const FlashBlock& e) { return e.start == sector.start; });
      if (sector.start <= rs && rs <= sector.end && !listed) sectors.push_back({0, sector.start, sector.end});
      if (sector.start <= re && re <= sector.end) {
        // The entry holding the range's start is stretched to the sector holding its end. With
        // sectors of 0x400 bytes, the range 0x100-0x900 first gives 0-0x3FF and then 0-0xBFF. This
        // needs the start's sector to come first in the list.
        for (FlashBlock& entry : sectors)
          if (entry.start <= rs && rs <= entry.end) entry.end = sector.end;
      }
    }
  }
  for (const FlashBlock& entry : sectors) {
    if (const FlashBlock* hit = first_overlap(algo::protected_blocks(), entry))
      return refuse(*hit, "ERROR: Flash Protection enabled. ");
    if (const FlashBlock* hit = first_overlap(algo::inaccessible_blocks(), entry))
      return refuse(*hit, "ERROR: Flash Access Control enabled between ");
  }
  return true;
}

bool collect_object_ranges() {
  FlashBlockList& ranges = algo::erase_ranges();
  ranges.clear();
  ObjectImage& image = object_image();
  image.rewind();
  std::uint32_t address = 0;
  std::uint8_t value = 0;
  bool any = false;
  std::int64_t next = -1;
  while (!abort_request_flag(0) && image.next_byte(address, value)) {
    if (left_out_of_checks(address)) {
      next = -1;
      continue;
    }
    if (!any) log_blank_line();
    any = true;
    if (next == static_cast<std::int64_t>(address)) {
      ranges.back().end = address;
    } else {
      ranges.push_back({0, address, address});
    }
    next = static_cast<std::int64_t>(address) + 1;
  }
  if (any) return true;
  write_status_text("Error - no valid data in range of module.");
  programming_state().error = true;
  return false;
}

}  // namespace kv::prog::program
