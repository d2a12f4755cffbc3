/*
 * Keeps source file names in order of arrival and numbers them from 1, leaving 0 to mean not found
 * or table full. Names match without regard to case or slash direction.
 */
#include "kv/dbinfo/internal/source_file_table.h"

#include <algorithm>

#include "kv/kstring.h"

namespace kv::dbinfo::internal {
namespace {

char comparable(char c) { return c == '\\' ? '/' : upcase_char(c); }

}  // namespace

bool same_source_file_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return comparable(x) == comparable(y); });
}

std::uint32_t SourceFileTable::find(std::string_view name) const {
  // Stored names are cut to this length, so an uncut longer name would not match its own entry.
  const std::string_view wanted = name.substr(0, kMaxNameLength);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (same_source_file_name(files_[i].name, wanted)) return static_cast<std::uint32_t>(i + 1);
  }
  return 0;
}

std::uint32_t SourceFileTable::add(std::string_view name) {
  if (full()) return 0;
  files_.push_back({std::string(name.substr(0, kMaxNameLength))});
  return count();
}

const debug_file_record* SourceFileTable::record(std::uint32_t number) const {
  // Number 1 is index 0; 0 and numbers past the end give null.
  if (number == 0 || number > files_.size()) return nullptr;
  return &files_[number - 1];
}

}  // namespace kv::dbinfo::internal
