// The tree form of a record list: the records of a list doubly linked by
// `lower` and `higher` in ascending order become a balanced binary search
// tree (`lower` the left child, `higher` the right child) in one pass, and
// back. Neither direction recurses: the walks keep their path on a fixed
// stack. A tree built here has the least height, ceil(log2(n + 1)), so its
// depth stays far below the stack's 256 entries for any list that fits in
// memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kv::dbinfo::internal {

inline constexpr std::size_t kTreeStackEntries = 256;

template <typename Entry>
class TreeStack {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // A deeper tree was not built here: refuse it rather than write past the stack.
  void push(const Entry& entry) {
    if (size_ == entries_.size()) throw std::length_error("record tree deeper than its walk stack");
    entries_[size_++] = entry;
  }
  Entry pop() { return entries_[--size_]; }
  Entry& top() { return entries_[size_ - 1]; }
  Entry& below_top() { return entries_[size_ - 2]; }

 private:
  std::array<Entry, kTreeStackEntries> entries_{};
  std::size_t size_ = 0;
};

// The list from `head` (followed by `higher`) as a tree; returns its root,
// nil for an empty list. The records are taken alternately as a leaf and as
// the parent of the subtree below it, and equal-height subtrees are joined
// as soon as they appear, so the in-order walk gives the list order again.
template <typename Record>
Record* build_balanced_tree(Record* head) {
  struct Subtree {
    Record* root;
    std::uint32_t height;
  };
  TreeStack<Subtree> stack;
  bool leaf = true;
  for (Record* record = head; record != nullptr; leaf = !leaf) {
    Record* next = record->higher;
    record->higher = nullptr;
    if (leaf) {
      record->lower = nullptr;
      stack.push({record, 0});
      while (stack.size() >= 2 && stack.below_top().height == stack.top().height + 1) {
        const Subtree right = stack.pop();
        stack.top().root->higher = right.root;
      }
    } else {
      Subtree& left = stack.top();
      record->lower = left.root;
      left = {record, left.height + 1};
    }
    record = next;
  }
  while (stack.size() >= 2) {
    const Subtree right = stack.pop();
    stack.top().root->higher = right.root;
  }
  return stack.empty() ? nullptr : stack.top().root;
}

// Calls `visit(record)` for the records of the tree in order until it
// returns true; returns that record, or nil.
template <typename Record, typename Visit>
Record* find_in_order(Record* root, Visit visit) {
  TreeStack<Record*> path;
  for (Record* node = root; node != nullptr || !path.empty();) {
    for (; node != nullptr; node = node->lower) path.push(node);
    node = path.pop();
    // The visit may relink the record: its right child is read first.
    Record* right = node->higher;
    if (visit(*node)) return node;
    node = right;
  }
  return nullptr;
}

// The record with exactly this address in a tree keyed by unsigned `address`, or nil.
template <typename Record>
Record* find_by_address(Record* root, std::uint32_t address) {
  Record* node = root;
  while (node != nullptr && node->address != address)
    node = address < node->address ? node->lower : node->higher;
  return node;
}

template <typename Record>
struct ListEnds {
  Record* head = nullptr;
  Record* tail = nullptr;
};

// The tree as a list again, in order.
template <typename Record>
ListEnds<Record> flatten_tree(Record* root) {
  ListEnds<Record> list;
  find_in_order(root, [&list](Record& record) {
    record.lower = list.tail;
    record.higher = nullptr;
    (list.tail != nullptr ? list.tail->higher : list.head) = &record;
    list.tail = &record;
    return false;
  });
  return list;
}

}  // namespace kv::dbinfo::internal
