// The two ends of a list of records doubly linked by `lower` and `higher`,
// and the ways a record joins it.
#pragma once

namespace kv::dbinfo::internal {

template <typename Record>
struct LinkedListEnds {
  Record* head = nullptr;  // lowest
  Record* tail = nullptr;  // highest

  void link_first(Record& record) noexcept { head = tail = &record; }
  void link_above(Record& below, Record& record) noexcept {
    record.lower = &below;
    record.higher = below.higher;
    (below.higher != nullptr ? below.higher->lower : tail) = &record;
    below.higher = &record;
  }
  void link_below(Record& above, Record& record) noexcept {
    record.higher = &above;
    record.lower = above.lower;
    (above.lower != nullptr ? above.lower->higher : head) = &record;
    above.lower = &record;
  }
  void link_as_head(Record& record) noexcept {
    record.higher = head;
    head->lower = &record;
    head = &record;
  }
  void link_as_tail(Record& record) noexcept {
    record.lower = tail;
    tail->higher = &record;
    tail = &record;
  }
  // `record` takes the place of `old` (which keeps no links).
  void replace(Record& old, Record& record) noexcept {
    record.lower = old.lower;
    record.higher = old.higher;
    (record.lower != nullptr ? record.lower->higher : head) = &record;
    (record.higher != nullptr ? record.higher->lower : tail) = &record;
    old.lower = old.higher = nullptr;
  }
  // Links the records in this order, replacing every link they had.
  template <typename Range, typename RecordOf>
  void link_in_order(const Range& range, RecordOf record_of) noexcept {
    head = tail = nullptr;
    for (const auto& item : range) {
      Record* record = record_of(item);
      record->lower = tail;
      record->higher = nullptr;
      (tail != nullptr ? tail->higher : head) = record;
      tail = record;
    }
  }
};

}  // namespace kv::dbinfo::internal
