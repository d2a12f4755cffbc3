// ATN values by attribute, ATI records and the miscellaneous records.
#include "ieee695_attributes.h"

#include <algorithm>

#include "ieee695_reader.h"

namespace kv::load::ieee695 {
namespace {

bool read_values(AttributeRecord& record, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) {
    if (!read_number()) return false;
    // The count is raised before the store, so values[0] stays unused. It goes from 49 to 50 and
    // then remains 50, which is the last index of the array.
    record.value_count =
        static_cast<std::uint16_t>(std::min<std::size_t>(record.value_count + 1u, kMaxAttributeValues));
    record.values[record.value_count] = reader().number;
  }
  return true;
}

bool read_following_values(AttributeRecord& record) {
  while (!at_end() && is_number_byte(current_byte()))
    if (!read_values(record, 1)) return false;
  return true;
}

// With check off, the two leading bytes are stepped over unseen, so the caller must already know
// which record stands here.
bool read_record_head(bool check, char which, AttributeRecord& record) {
  if (check && (current_byte() != kAttribute || next_byte() != letter(which))) return false;
  step();
  step();
  if (!read_number()) return false;
  record.symbol_index = static_cast<std::uint16_t>(reader().number);
  if (!read_number()) return false;
  record.type_index = static_cast<std::uint16_t>(reader().number);
  if (!read_number()) return false;
  record.attribute = static_cast<std::uint16_t>(reader().number);
  return true;
}

}  // namespace

bool read_atn(bool check, AttributeRecord& record) {
  // The record is cleared before any test, so values of an earlier record cannot survive, even
  // when this read fails.
  record = AttributeRecord{};
  if (!read_record_head(check, 'N', record)) return false;
  switch (record.attribute) {
    case 1:
    case 2:
      return read_values(record, 1);
    case 3:
    case 4:
    case 8:
      return true;
    case 7:
      return read_values(record, 2);
    case 10:
      // Only the first value is kept; the numbers after it are passed over.
      return read_values(record, 1) && skip_numbers();
    case 62:
    case 63:
    case 64:
      if (!read_values(record, 2)) return false;
      // The second value is the number of miscellaneous records that follow. The caller has to
      // pass them over with skip_miscellaneous_records before it reads on.
      record.miscellaneous_count = static_cast<std::uint16_t>(record.values[2]);
      return true;
    case 65:
      return read_string();
    default:
      return read_following_values(record);
  }
}

bool read_ati(bool check, AttributeRecord& record) {
  record = AttributeRecord{};
  return read_record_head(check, 'I', record) && skip_numbers();
}

bool skip_miscellaneous_records(std::uint16_t count) {
  if (!skip_numbers()) return false;
  // A record of its own, so that the caller's attribute record is not overwritten.
  AttributeRecord inner;
  for (std::uint16_t i = 0; i < count; ++i) {
    const bool ok = current_byte() == kAttribute ? read_atn(true, inner) : read_checked_asn();
    if (!ok) return false;
  }
  return true;
}

}  // namespace kv::load::ieee695
