// The module's flash as a running algorithm describes it: its sectors, the
// sectors under flash protection and those under flash access control, and
// the ranges an erase command works on. Each element is a kind, a start and
// an inclusive end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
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
// or inaccessible list; a time-out ends the line with 72, a failure with 24,
// and so does a structure longer than its buffer or one that does not parse.
bool request_flash_structure(std::int32_t command);
// Where a structure stops making sense: the record's byte offset and why.
struct StructureFault {
  std::uint32_t offset = 0;
  std::string_view reason;
};
// The records of a returned structure (words, little-endian) into `list`;
// a record with an unknown tag, one cut off by the length or a sector run of
// size 0 ends the parse with its fault.
std::optional<StructureFault> parse_flash_structure(std::int32_t command,
                                                    const std::vector<std::uint32_t>& words,
                                                    FlashBlockList& list);

}  // namespace kv::prog::algo
