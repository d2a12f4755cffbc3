/*
 * Searches an object file's data for kTableKey and reports the address just past its first
 * occurrence. The matcher keeps its progress between records, so a key split over adjoining
 * records is still found.
 */
#include "kv/prog/table_key_search.h"

#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"

namespace kv::prog {

bool TableKeyMatcher::feed(std::uint32_t address, std::uint8_t value) {
  // The key must lie at consecutive addresses; a gap discards the partial match.
  if (matched_ > 0 && address != expected_address_) matched_ = 0;
  // A byte that breaks a partial match may begin the key itself.
  if (value != kTableKey[matched_])
    matched_ = value == kTableKey[0] ? 1 : 0;
  else
    ++matched_;
  expected_address_ = address + 1;
  // After a hit matched_ stays at the key's full length, so the caller must stop feeding.
  if (matched_ < kTableKey.size()) return false;
  after_ = address + 1;
  return true;
}

bool find_marker_in_image(std::string_view path, const MoveTable& moves, std::int32_t& address) {
  address = 0;
  if (!load::load_file_data(path, load::load_type::Load_object)) {
    dbinfo::clear_object_records();
    return false;
  }
  TableKeyMatcher matcher;
  bool found = false;
  std::uint32_t start = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
  dbinfo::rewind_object_records();
  while (!found && dbinfo::next_object_record(start, length, data)) {
    for (std::uint16_t i = 0; i < length && !found; ++i) {
      std::uint32_t at = start + i;
      // Translation comes first, so adjacency and the result both use moved addresses.
      translate_move_address(moves, at);
      found = matcher.feed(at, data[i]);
    }
  }
  dbinfo::clear_object_records();
  if (found) address = static_cast<std::int32_t>(matcher.after());
  return found;
}

}  // namespace kv::prog
