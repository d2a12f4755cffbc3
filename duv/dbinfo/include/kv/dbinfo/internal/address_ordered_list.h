// The list form of the line records and of the address index: records
// doubly linked by `lower` and `higher` in ascending unsigned `address`
// order, filled by insertion from the record inserted last (the finger).
//
// Where a new record goes among records of equal address follows from the
// walk from the finger: a walk down puts it above all of them, a walk up
// below all of them, and a record equal to the finger goes just below the
// finger. Readers deliver mostly in order, so the walk is a step or two.
// When it would run longer than kWalkLimit steps the list stops walking,
// keeps each record with the rank that the walk would have given it, and
// sorts once when the list is next read: the order is the same, shuffled
// input costs O(n log n) instead of O(n^2).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "kv/dbinfo/internal/linked_list_ends.h"

namespace kv::dbinfo::internal {

template <typename Record>
class AddressOrderedList {
 public:
  static constexpr std::size_t kWalkLimit = 64;

  // Call before creating the record that insert() will take: the only
  // allocation an insertion can need. May throw std::bad_alloc.
  void reserve_one() {
    if (deferring_) grow(pending_.size() + 1);
  }

  // Links a record (its links nil). True when it is the list's first.
  bool insert(Record& record) noexcept {
    const std::uint32_t arrival = arrivals_++;
    ++size_;
    if (deferring_) {
      defer(record, arrival);
    } else if (ends_.head == nullptr) {
      ends_.link_first(record);
    } else {
      link_by_walk(record, arrival);
    }
    finger_ = &record;
    return size_ == 1;
  }

  // The lowest record, after the deferred records are linked.
  Record* head() {
    link_deferred();
    return ends_.head;
  }

  // The records leave the list for the tree form: the lowest is returned,
  // linked in order by `higher`, and the list is empty until attach().
  Record* detach() {
    Record* lowest = head();
    ends_ = {};
    finger_ = nullptr;
    return lowest;
  }
  // The records of the tree form come back, linked in order; the next walk
  // starts at `finger`.
  void attach(Record* lowest, Record* highest, Record* finger) noexcept {
    ends_ = {lowest, highest};
    finger_ = finger;
  }

  // Forgets every record (the owner frees them).
  void clear() { *this = AddressOrderedList{}; }

 private:
  // Ties among equal addresses, in the order the walk would give them:
  // records placed below all equal ones (newest first), then those linked
  // before deferring began (list order), then the runs placed above all
  // equal ones in order of arrival, each run newest first (a record equal to
  // the finger goes just below it, so consecutive equal records reverse).
  enum : std::uint32_t { kBelowAll = 0, kLinked = 1, kFirstRunAbove = 2 };
  struct Pending {
    std::uint32_t address;
    std::uint32_t tie_class;
    std::uint32_t tie_order;
    Record* record;
    bool operator<(const Pending& other) const {
      if (address != other.address) return address < other.address;
      if (tie_class != other.tie_class) return tie_class < other.tie_class;
      return tie_order < other.tie_order;
    }
  };

  void link_by_walk(Record& record, std::uint32_t arrival) noexcept {
    const std::uint32_t address = record.address;
    if (address == finger_->address) return ends_.link_below(*finger_, record);
    const bool down = address < finger_->address;
    const auto beyond = [&](const Record& visited) {
      return down ? address < visited.address : address > visited.address;
    };
    Record* visited = down ? finger_->lower : finger_->higher;
    for (std::size_t steps = 1; visited != nullptr && beyond(*visited); ++steps) {
      if (steps > kWalkLimit && start_deferring()) return defer(record, arrival);
      visited = down ? visited->lower : visited->higher;
    }
    if (visited != nullptr) {
      down ? ends_.link_above(*visited, record) : ends_.link_below(*visited, record);
    } else {
      down ? ends_.link_as_head(record) : ends_.link_as_tail(record);
    }
  }

  void grow(std::size_t needed) {
    if (pending_.capacity() < needed) pending_.reserve(std::max(needed, 2 * pending_.capacity()));
  }

  // False when there is no memory for it: the walk then simply goes on.
  bool start_deferring() noexcept {
    try {
      grow(size_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::uint32_t position = 0;
    for (Record* r = ends_.head; r != nullptr; r = r->higher)
      pending_.push_back({r->address, kLinked, position++, r});
    deferring_ = true;
    return true;
  }

  void defer(Record& record, std::uint32_t arrival) noexcept {
    const Record& finger = *finger_;
    std::uint32_t tie_class = kFirstRunAbove + arrival;
    if (record.address == finger.address) {
      tie_class = finger_tie_class_;
    } else if (record.address > finger.address) {
      tie_class = kBelowAll;
    }
    finger_tie_class_ = tie_class;
    pending_.push_back({record.address, tie_class, ~arrival, &record});
  }

  void link_deferred() {
    if (!deferring_) return;
    std::sort(pending_.begin(), pending_.end());
    ends_.link_in_order(pending_, [](const Pending& p) { return p.record; });
    pending_ = {};
    deferring_ = false;
  }

  LinkedListEnds<Record> ends_;
  Record* finger_ = nullptr;
  std::size_t size_ = 0;
  std::uint32_t arrivals_ = 0;
  bool deferring_ = false;
  std::uint32_t finger_tie_class_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace kv::dbinfo::internal
