// The source-file table of a core: up to 20000 names, numbered from 1 by
// their slot (0 means no file). Names are kept as the reader gave them, so
// that they still open the file; a search matches names that differ only in
// letter case or in "/" against "\".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "kv/dbinfo/debug_records.h"

namespace kv::dbinfo::internal {

inline constexpr std::size_t kMaxSourceFiles = 20000;

class SourceFileTable {
 public:
  // The number of the first equal name, or 0.
  std::uint32_t find(std::string_view name) const;
  // Stores the name (cut to kMaxNameLength) in the next slot and returns its
  // number; 0 when the table is full. May throw std::bad_alloc.
  std::uint32_t add(std::string_view name);
  // Slot n (1-based), or nil.
  const debug_file_record* record(std::uint32_t number) const;
  std::uint32_t count() const { return static_cast<std::uint32_t>(files_.size()); }
  bool full() const { return files_.size() >= kMaxSourceFiles; }
  void clear() { files_.clear(); }

 private:
  std::deque<debug_file_record> files_;
};

bool same_source_file_name(std::string_view a, std::string_view b);

}  // namespace kv::dbinfo::internal
