// The object data of a core's last load: blocks of at most 256 bytes, read
// back in ascending address order (unsigned) for the download and the dumps.
// Blocks that arrive in ascending or descending order are linked as they
// come; the first block that fits neither end makes the list sort once, on
// the next read. Blocks at equal addresses keep their order of arrival, so
// where blocks overlap the later one is written last.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "kv/dbinfo/debug_records.h"

namespace kv::dbinfo {

class ObjectDataList {
 public:
  // Adds the bytes as one block, or as consecutive blocks of 256 when there
  // are more. False when memory runs out; what was stored before stays.
  bool put(std::uint32_t address, std::span<const std::uint8_t> data);
  // The lowest block, sorting first when blocks came out of order.
  binary_object_record* first();
  // Read cursor to the first block.
  void rewind();
  // Copies the block at the cursor and advances; false at the end.
  bool next(std::uint32_t& address, std::uint16_t& length,
            std::span<std::uint8_t, kMaxObjectBlockBytes> data);
  // Frees every block; the byte total starts again at 0.
  void clear();

  std::uint32_t byte_total() const { return byte_total_; }
  void set_byte_total(std::uint32_t total) { byte_total_ = total; }

 private:
  bool put_block(std::uint32_t address, std::span<const std::uint8_t> data);
  bool fits_an_end(std::uint32_t address) const;
  void make_room_for_sorting();
  void link(binary_object_record& block, bool at_an_end);
  void link_sorted();

  std::deque<binary_object_record> blocks_;  // owns every block, in arrival order
  binary_object_record* head_ = nullptr;
  binary_object_record* tail_ = nullptr;
  bool needs_sorting_ = false;
  // While sorting is due: every block, the chain's first, then in arrival order.
  std::vector<binary_object_record*> unsorted_;
  binary_object_record* cursor_ = nullptr;
  std::uint32_t byte_total_ = 0;
};

}  // namespace kv::dbinfo
