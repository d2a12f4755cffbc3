// The record store's lists as balanced search trees and back.
#include "kv/dbinfo/internal/debug_record_store.h"
#include "kv/dbinfo/internal/record_tree.h"

namespace kv::dbinfo::internal {
namespace {

template <typename Record, typename List>
void build_tree(List& list, Record*& root) {
  if (Record* lowest = list.detach(); lowest != nullptr) root = build_balanced_tree(lowest);
}

// The next insertion walks from the root, the middle of the list.
template <typename Record, typename List>
void tree_to_list(List& list, Record*& root) {
  if (root == nullptr) return;
  const ListEnds<Record> ends = flatten_tree(root);
  list.attach(ends.head, ends.tail, root);
  root = nullptr;
}

}  // namespace

void DebugRecordStore::build_line_tree() { build_tree(lines_, line_root_); }
void DebugRecordStore::build_symbol_tree() { build_tree(symbols_, symbol_root_); }
void DebugRecordStore::build_address_tree() { build_tree(addresses_, address_root_); }
void DebugRecordStore::line_tree_to_list() { tree_to_list(lines_, line_root_); }
void DebugRecordStore::symbol_tree_to_list() { tree_to_list(symbols_, symbol_root_); }
void DebugRecordStore::address_tree_to_list() { tree_to_list(addresses_, address_root_); }

}  // namespace kv::dbinfo::internal
