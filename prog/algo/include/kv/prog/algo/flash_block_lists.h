// The module's flash as a running algorithm describes it: its sectors, the
// sectors under flash protection and those under flash access control, and
// the ranges an erase command works on. Each element is a kind, a start and
// an inclusive end.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::prog::algo {

struct FlashBlock {
  std::uint32_t kind = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const FlashBlock&) const = default;
};
using FlashBlockList = std::vector<FlashBlock>;

FlashBlockList& flash_sectors();
FlashBlockList& protected_blocks();
FlashBlockList& inaccessible_blocks();
FlashBlockList& erase_ranges();
FlashBlockList& sector_erase_list();

// Kind of an inaccessible block under flash access control.
inline constexpr std::uint32_t kFlashAccessControlled = 1;

}  // namespace kv::prog::algo

namespace kv::prog::algo {

// Requests 31, 32 or 33 of a running algorithm into the sector, protected
// or inaccessible list; a time-out ends the line with 72, a failure with 24.
bool request_flash_structure(std::int32_t command);
// The records of a returned structure (words, little-endian) into `list`.
void parse_flash_structure(std::int32_t command, const std::vector<std::uint32_t>& words,
                           FlashBlockList& list);

}  // namespace kv::prog::algo
