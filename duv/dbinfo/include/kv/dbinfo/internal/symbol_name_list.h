// The list form of the symbols: one main-list record per name, doubly
// linked by `lower` and `higher` in byte order of the names, each heading
// the chain of its same-named records by `same_name_next`. A chain is
// ordered by scope size, smallest first, so that the innermost scope comes
// first; records of equal size keep their order of arrival.
//
// Insertion walks from the finger (the main-list record inserted, replaced
// or joined last). A walk longer than kWalkLimit steps stops the walking:
// records are then kept and sorted once when the list is next read, with
// the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kv/dbinfo/debug_records.h"
#include "kv/dbinfo/internal/linked_list_ends.h"

namespace kv::dbinfo::internal {

class SymbolNameList {
 public:
  static constexpr std::size_t kWalkLimit = 64;

  // Call before creating the record that insert() will take. May throw
  // std::bad_alloc.
  void reserve_one();
  // Links a record (its links nil) and returns the store's trace text of
  // where it went.
  std::string_view insert(debug_symbol_record& record) noexcept;

  // The lowest name, after the deferred records are linked.
  debug_symbol_record* head();

  // The main-list records leave the list for the tree form: the lowest name
  // is returned, linked in order by `higher`, and the list is empty until
  // attach().
  debug_symbol_record* detach();
  // The main-list records of the tree form come back, linked in order; the
  // next walk starts at `finger`.
  void attach(debug_symbol_record* lowest, debug_symbol_record* highest,
              debug_symbol_record* finger) noexcept;

  void clear() { *this = SymbolNameList{}; }

 private:
  struct Pending {
    debug_symbol_record* record;
    std::uint32_t scope_size;
    std::uint32_t arrival;
  };

  std::string_view link_by_walk(debug_symbol_record& record) noexcept;
  std::string_view join_chain(debug_symbol_record& chain_head, debug_symbol_record& record,
                              bool walked_down) noexcept;
  bool start_deferring() noexcept;
  std::string_view defer(debug_symbol_record& record) noexcept;
  void link_deferred();
  void grow(std::size_t needed);

  LinkedListEnds<debug_symbol_record> ends_;
  debug_symbol_record* finger_ = nullptr;
  debug_symbol_record* last_inserted_ = nullptr;
  std::size_t size_ = 0;
  std::uint32_t arrivals_ = 0;
  bool deferring_ = false;
  std::vector<Pending> pending_;
};

}  // namespace kv::dbinfo::internal
