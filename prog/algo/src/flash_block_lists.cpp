/*
 * Keeps five block lists in one object that is built on the first call of any accessor; each
 * accessor returns a reference, so what one caller changes the next one sees.
 */
#include "kv/prog/algo/flash_block_lists.h"

namespace kv::prog::algo {
namespace {

struct Lists {
  FlashBlockList sectors;
  FlashBlockList protected_blocks;
  FlashBlockList inaccessible;
  FlashBlockList erase_ranges;
  FlashBlockList sector_erase;
};

Lists& lists() {
  static Lists own;
  return own;
}

}  // namespace

FlashBlockList& flash_sectors() { return lists().sectors; }
FlashBlockList& protected_blocks() { return lists().protected_blocks; }
FlashBlockList& inaccessible_blocks() { return lists().inaccessible; }
FlashBlockList& erase_ranges() { return lists().erase_ranges; }
FlashBlockList& sector_erase_list() { return lists().sector_erase; }

}  // namespace kv::prog::algo
