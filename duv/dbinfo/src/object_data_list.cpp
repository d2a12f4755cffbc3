/*
 * Stores loaded bytes as blocks of limited size and hands them back in ascending address order.
 * Blocks that arrive in order are linked straight into the chain. The first one that doesn't fit
 * at either end switches the list to collecting pointers, and the sort is put off until first() or
 * rewind() needs the order. Reading starts with rewind(), after which next() copies out one block
 * per call.
 */
#include "kv/dbinfo/object_data_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kv/kstring.h"
#include "store_trace.h"

namespace kv::dbinfo {

// Splits the data at the block limit, so two and a half times the limit makes three blocks. The
// loop runs at least once, so empty data still stores a block of length 0. On failure the blocks
// already put stay in the list.
bool ObjectDataList::put(std::uint32_t address, std::span<const std::uint8_t> data) {
  do {
    const std::span<const std::uint8_t> block = data.first(std::min(data.size(), kMaxObjectBlockBytes));
    if (!put_block(address, block)) return false;
    address += static_cast<std::uint32_t>(block.size());
    data = data.subspan(block.size());
  } while (!data.empty());
  return true;
}

bool ObjectDataList::put_block(std::uint32_t address, std::span<const std::uint8_t> data) {
  DebugTextRoutine routine("PUT_OBJECT_RECORD: Loading binary records into PC memory...");
  const bool at_an_end = fits_an_end(address);
  binary_object_record* block = nullptr;
  try {
    // All memory is obtained before anything is linked. The additions in link() then can't fail,
    // and a failed put leaves the chain and the byte total as they were.
    if (!at_an_end) make_room_for_sorting();
    block = &blocks_.emplace_back(binary_object_record{address, nullptr, {data.begin(), data.end()}});
  } catch (const std::bad_alloc&) {
    if (debugtext_on()) debugtext_writeln("Error - During Memory Allocation of object_record_new.");
    return false;
  }
  byte_total_ += block->length();
  if (debugtext_on()) {
    debugtext_writeln("Object Record: Address = $" + hex_long(address));
    debugtext_writeln("Object Record: Length = $" + hex_long(block->length()));
    if (!data.empty()) trace_bytes("Object Record: Data Bytes = $", data);
  }
  link(*block, at_an_end);
  if (debugtext_on()) debugtext_writeln("Success.");
  return true;
}

// A block lower than the head, or at or above the tail, keeps the chain in
// order; one equal to the head goes behind it, after the blocks that came first.
bool ObjectDataList::fits_an_end(std::uint32_t address) const {
  // While blocks are being collected, the head and tail no longer cover them all, so comparing
  // with them would prove nothing.
  if (needs_sorting_) return false;
  return head_ == nullptr || address < head_->address || address >= tail_->address;
}

void ObjectDataList::make_room_for_sorting() {
  const std::size_t needed = blocks_.size() + 1;
  // At least doubles the capacity, so a long run of unordered blocks doesn't move the pointers
  // each time: a full 100 grows to 200, not 101.
  if (unsorted_.capacity() < needed) unsorted_.reserve(std::max(needed, 2 * unsorted_.capacity()));
}

void ObjectDataList::link(binary_object_record& block, bool at_an_end) {
  if (at_an_end) {
    if (head_ == nullptr) {
      head_ = tail_ = &block;
    } else if (block.address < head_->address) {
      block.next = head_;
      head_ = &block;
    } else {
      tail_->next = &block;
      tail_ = &block;
    }
    return;
  }
  // With blocks at 0x100 and 0x300, one at 0x200 fits neither end. The chain is then copied over
  // in its order, once, and later blocks are just added.
  if (!needs_sorting_) {
    for (binary_object_record* b = head_; b != nullptr; b = b->next) unsorted_.push_back(b);
    needs_sorting_ = true;
  }
  unsorted_.push_back(&block);
}

// A stable sort: blocks at equal addresses stay in arrival order.
void ObjectDataList::link_sorted() {
  std::stable_sort(
      unsorted_.begin(), unsorted_.end(),
      [](const binary_object_record* a, const binary_object_record* b) { return a->address < b->address; });
  for (std::size_t i = 0; i + 1 < unsorted_.size(); ++i) unsorted_[i]->next = unsorted_[i + 1];
  // The last block may still have a link from the earlier chain, which would make the new chain
  // run in a circle.
  unsorted_.back()->next = nullptr;
  head_ = unsorted_.front();
  tail_ = unsorted_.back();
  unsorted_.clear();
  needs_sorting_ = false;
}

// The chain must be read through here, since the head is out of date while a sort is due.
binary_object_record* ObjectDataList::first() {
  if (needs_sorting_) link_sorted();
  return head_;
}

void ObjectDataList::rewind() { cursor_ = first(); }

// At the end it returns false and leaves the outputs alone. Otherwise only the first `length`
// bytes of `data` are set.
bool ObjectDataList::next(std::uint32_t& address, std::uint16_t& length,
                          std::span<std::uint8_t, kMaxObjectBlockBytes> data) {
  if (cursor_ == nullptr) return false;
  address = cursor_->address;
  length = cursor_->length();
  std::copy(cursor_->data.begin(), cursor_->data.end(), data.begin());
  cursor_ = cursor_->next;
  return true;
}

void ObjectDataList::clear() {
  byte_total_ = 0;
  blocks_.clear();
  unsorted_ = {};
  // These point into the blocks just freed, so a next() without a new rewind() finds nothing.
  head_ = tail_ = cursor_ = nullptr;
  needs_sorting_ = false;
}

}  // namespace kv::dbinfo
