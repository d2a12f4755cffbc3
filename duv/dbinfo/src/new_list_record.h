// Allocation of a record that a store list will link.
#pragma once

#include <deque>
#include <new>
#include <string_view>

#include "kv/dbinfo/debug_text.h"

namespace kv::dbinfo::internal {

// A new record at the end of `records`, with room made for linking it into
// `list`. Nil, with `failure` in the trace, when memory runs out: then
// nothing has changed.
template <typename Record, typename List>
Record* new_list_record(std::deque<Record>& records, List& list, std::string_view failure) {
  try {
    list.reserve_one();
    return &records.emplace_back();
  } catch (const std::bad_alloc&) {
    if (debugtext_on()) debugtext_writeln(failure);
    return nullptr;
  }
}

}  // namespace kv::dbinfo::internal
