// The per-core entries of the search trees.
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/dbinfo/record_trees.h"

namespace kv::dbinfo {
namespace {

internal::DebugRecordStore& records() { return internal::current_core_instance().records; }

}  // namespace

// The records themselves become the tree nodes and leave the list. With an empty list nothing is
// built and the root is left alone.
void build_line_tree() { records().build_line_tree(); }
void build_symbol_tree() { records().build_symbol_tree(); }
void build_address_tree() { records().build_address_tree(); }
// Does nothing when the root is null, so the inserting calls can run it first every time.
void line_tree_to_list() { records().line_tree_to_list(); }
void symbol_tree_to_list() { records().symbol_tree_to_list(); }
void address_tree_to_list() { records().address_tree_to_list(); }
// Null once the tree has been turned back.
debug_line_record* get_line_root() { return records().line_root(); }
debug_symbol_record* get_symbol_root() { return records().symbol_root(); }
debug_address_record* get_address_root() { return records().address_root(); }

}  // namespace kv::dbinfo
