// Line records by address and by file and line.
#include "kv/dbinfo/internal/record_tree.h"
#include "kv/dbinfo/record_trees.h"

namespace kv::dbinfo {

debug_line_record* find_line_at_address(std::uint32_t address) {
  return internal::find_by_address(get_line_root(), address);
}

// The tree holds the lines in ascending address order, so the first match
// of the walk has the lowest address.
debug_line_record* find_line_record(std::uint32_t file_number, std::int32_t line_number) {
  return internal::find_in_order(get_line_root(), [&](const debug_line_record& line) {
    return line.file_number == file_number && line.line_number == line_number;
  });
}

}  // namespace kv::dbinfo
