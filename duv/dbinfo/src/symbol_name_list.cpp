/*
 * Keeps symbol records in a linked main list sorted by name, with records of equal name chained
 * behind the first by ascending scope size. An insert walks from finger_, the place of the
 * previous insert, which is cheap when names arrive nearly in order. Once a walk gets too long,
 * records are collected in pending_ instead, and the next head or detach sorts and links them
 * together. While deferring, reserve_one has to run before an insert, because insert is noexcept
 * and its push_back must not allocate.
 */
#include "kv/dbinfo/internal/symbol_name_list.h"

#include <algorithm>
#include <new>

namespace kv::dbinfo::internal {
namespace {

constexpr std::string_view kDeferredText = "Success. Note - Out of order; sorted when the list is read.";

}  // namespace

void SymbolNameList::reserve_one() {
  if (deferring_) grow(pending_.size() + 1);
}

void SymbolNameList::grow(std::size_t needed) {
  // Doubling keeps repeated calls from reallocating each time: with capacity 8 and 9 needed, room
  // for 16 is reserved.
  if (pending_.capacity() < needed) pending_.reserve(std::max(needed, 2 * pending_.capacity()));
}

std::string_view SymbolNameList::insert(debug_symbol_record& record) noexcept {
  ++arrivals_;
  ++size_;
  last_inserted_ = &record;
  if (deferring_) return defer(record);
  if (ends_.head == nullptr) {
    ends_.link_first(record);
    finger_ = &record;
    return "Success6. First symbol created.";
  }
  return link_by_walk(record);
}

std::string_view SymbolNameList::link_by_walk(debug_symbol_record& record) noexcept {
  const std::string_view name = record.name;
  const bool down = name < std::string_view(finger_->name);
  const auto beyond = [&](const debug_symbol_record& visited) {
    return down ? name < std::string_view(visited.name) : name > std::string_view(visited.name);
  };
  debug_symbol_record* visited = finger_;
  for (std::size_t steps = 1; visited != nullptr && beyond(*visited); ++steps) {
    // If there is no memory for deferring, the walk goes on to the right place and asks again at
    // each further step.
    if (steps > kWalkLimit && start_deferring()) return defer(record);
    visited = down ? visited->lower : visited->higher;
  }
  if (visited != nullptr && visited->name == name) {
    finger_ = visited;
    return join_chain(*visited, record, down);
  }
  if (visited != nullptr) {
    // With a, d, h, m in the list and the finger on m, inserting f passes m and h and stops at d,
    // so f is linked above d.
    down ? ends_.link_above(*visited, record) : ends_.link_below(*visited, record);
  } else {
    down ? ends_.link_as_head(record) : ends_.link_as_tail(record);
  }
  finger_ = &record;
  return "Success5.";
}

std::string_view SymbolNameList::join_chain(debug_symbol_record& chain_head, debug_symbol_record& record,
                                            bool walked_down) noexcept {
  const std::uint32_t size = scope_size(record);
  debug_symbol_record* previous = nullptr;
  debug_symbol_record* larger = &chain_head;
  // Equal sizes are passed too, so a newcomer follows older records of its size: 20 added to 10,
  // 20, 50 lands before 50, while 5 would become the new head.
  while (larger != nullptr && scope_size(*larger) <= size) {
    previous = larger;
    larger = larger->same_name_next;
  }
  if (larger == nullptr) {
    previous->same_name_next = &record;
    return walked_down ? "Success2." : "Success4.";
  }
  record.same_name_next = larger;
  if (previous != nullptr) {
    previous->same_name_next = &record;
  } else {
    ends_.replace(chain_head, record);
    finger_ = &record;
  }
  return walked_down ? "Success1." : "Success3.";
}

// The linked records go first in their list and chain order, so the sort
// keeps them ahead of later arrivals of the same name and scope size.
bool SymbolNameList::start_deferring() noexcept {
  try {
    // insert has already counted the new record in size_, so this room also covers the defer that
    // follows.
    grow(size_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint32_t position = 0;
  for (debug_symbol_record* main = ends_.head; main != nullptr; main = main->higher) {
    for (debug_symbol_record* r = main; r != nullptr; r = r->same_name_next) {
      pending_.push_back({r, scope_size(*r), position++});
    }
  }
  deferring_ = true;
  return true;
}

std::string_view SymbolNameList::defer(debug_symbol_record& record) noexcept {
  pending_.push_back({&record, scope_size(record), arrivals_});
  return kDeferredText;
}

void SymbolNameList::link_deferred() {
  if (!deferring_) return;
  std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
    if (int order = a.record->name.compare(b.record->name); order != 0) return order < 0;
    if (a.scope_size != b.scope_size) return a.scope_size < b.scope_size;
    // std::sort is not stable, so the arrival number has to settle ties.
    return a.arrival < b.arrival;
  });
  // The first of each name heads the main list, the others follow in its chain.
  std::vector<debug_symbol_record*> main_list;
  // This allocation comes before any link is rewritten; if it throws, pending_ and deferring_
  // still stand and a later read can try again.
  main_list.reserve(pending_.size());
  debug_symbol_record* chain_end = nullptr;
  for (const Pending& p : pending_) {
    debug_symbol_record* r = p.record;
    r->same_name_next = nullptr;
    if (chain_end != nullptr && r->name == chain_end->name) {
      // A former main-list record can end up inside a chain behind a smaller scope, so its old
      // neighbours are cleared.
      r->lower = r->higher = nullptr;
      chain_end->same_name_next = r;
    } else {
      main_list.push_back(r);
    }
    chain_end = r;
    // The finger must stay on a main-list record, hence the head of the chain that holds the last
    // insert.
    if (r == last_inserted_) finger_ = main_list.back();
  }
  ends_.link_in_order(main_list, [](debug_symbol_record* r) { return r; });
  pending_ = {};
  deferring_ = false;
}

debug_symbol_record* SymbolNameList::head() {
  link_deferred();
  return ends_.head;
}

debug_symbol_record* SymbolNameList::detach() {
  debug_symbol_record* lowest = head();
  ends_ = {};
  finger_ = nullptr;
  return lowest;
}

void SymbolNameList::attach(debug_symbol_record* lowest, debug_symbol_record* highest,
                            debug_symbol_record* finger) noexcept {
  ends_ = {lowest, highest};
  finger_ = finger;
}

}  // namespace kv::dbinfo::internal
