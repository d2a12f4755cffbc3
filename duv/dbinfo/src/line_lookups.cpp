// Line records by address and by file and line.
#include "kv/dbinfo/internal/record_tree.h"
#include "kv/dbinfo/record_trees.h"

namespace kv::dbinfo {

// Records of equal address may sit on both sides of one of them, so every
// subtree that can hold the address is searched.
debug_line_record* find_line_at_address(std::uint32_t address) {
  debug_line_record* latest = nullptr;
  internal::TreeStack<debug_line_record*> pending;
  if (debug_line_record* root = get_line_root(); root != nullptr) pending.push(root);
  while (!pending.empty()) {
    debug_line_record* node = pending.pop();
    if (node->address == address && (latest == nullptr || node->arrival > latest->arrival)) latest = node;
    if (address <= node->address && node->lower != nullptr) pending.push(node->lower);
    if (address >= node->address && node->higher != nullptr) pending.push(node->higher);
  }
  return latest;
}

// The tree holds the lines in ascending address order, so the first match
// of the walk has the lowest address.
debug_line_record* find_line_record(std::uint32_t file_number, std::int32_t line_number) {
  return internal::find_in_order(get_line_root(), [&](const debug_line_record& line) {
    return line.file_number == file_number && line.line_number == line_number;
  });
}

}  // namespace kv::dbinfo
