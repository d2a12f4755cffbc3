// The structure and union branches: one record with the names, types and
// (for structures) locations of the members with the place of each bit
// field, or the untyped record when a member lacks one of them. An anonymous structure or union member is
// named by its offset, so that what it holds can still be reached.
#include <algorithm>

#include "dwarf_entry_walk.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf {
namespace {

namespace code = dbinfo::type_code;

// A location as the expression a DWARF 2 producer writes: blocks and
// expressions as stored, a constant offset as DW_OP_plus_uconst.
bool member_location(const debug_attribute_value& value, dbinfo::dyn_lw_array& words) {
  if (is_expression_form(value.form)) {
    words.assign(value.bytes.begin(), value.bytes.end());
    return true;
  }
  if (!is_constant_form(value.form)) return false;
  constexpr std::uint8_t kPlusUconst = 0x23;
  words = {kPlusUconst};
  std::uint32_t offset = value_of(value);
  do {
    const std::uint32_t group = offset & 0x7F;
    offset >>= 7;
    words.push_back(group | (offset != 0 ? 0x80 : 0));
  } while (offset != 0);
  return true;
}

// The byte size a structure or union needs: a constant, not 0.
bool aggregate_size(const EntryRef& ref, std::uint32_t& size) {
  const debug_attribute_value* value = ref.first(DW_AT_byte_size);
  if (value == nullptr || !is_constant_form(value->form)) return false;
  size = value_of(*value);
  return size != 0 && ref.has_children();
}

// C11 anonymous members: an unnamed member whose type is a structure or union.
std::string member_name(const EntryRef& member) {
  std::string name = member.name(false);
  if (!name.empty()) return name;
  const std::uint32_t offset = member.type_offset();
  const std::optional<EntryRef> type = offset != 0 ? entry_at_offset(offset) : std::nullopt;
  const bool aggregate = type && (type->tag() == DW_TAG_structure_type || type->tag() == DW_TAG_union_type);
  return aggregate ? member.name(true) : name;
}

std::uint32_t value_or(const EntryRef& ref, std::uint16_t attribute, std::uint32_t absent) {
  const debug_attribute_value* value = ref.first(attribute);
  return value != nullptr ? value_of(*value) : absent;
}

// Where a bit field starts, from the member's location: DWARF 4 counts from
// the aggregate's start (and gives no location: its byte becomes one), DWARF
// 2 and 3 count from the most significant bit of a storage unit.
struct BitPlace {
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};
BitPlace bit_place(const EntryRef& member, dbinfo::dyn_lw_array* synthetic_location) {
  BitPlace place{value_or(member, DW_AT_bit_size, 0), 0};
  if (place.size == 0) return place;
  if (const debug_attribute_value* data_bit = member.first(DW_AT_data_bit_offset); data_bit != nullptr) {
    const std::uint32_t bits = value_of(*data_bit);
    place.offset = bits % 8;
    if (synthetic_location != nullptr && member.first(DW_AT_data_member_location) == nullptr) {
      debug_attribute_value byte_offset;
      byte_offset.form = DW_FORM_data4;
      for (std::uint32_t v = bits / 8, i = 0; i < 4; ++i, v >>= 8) byte_offset.bytes.push_back(v & 0xFF);
      member_location(byte_offset, *synthetic_location);
    }
    return place;
  }
  const std::uint32_t from_top = value_or(member, DW_AT_bit_offset, 0);
  const std::optional<EntryRef> type = entry_at_offset(member.type_offset());
  const std::uint32_t unit_bytes =
      value_or(member, DW_AT_byte_size, type ? value_or(*type, DW_AT_byte_size, 4) : 4);
  const bool big_endian = elf_reader().image.byte_order() == ByteOrder::big;
  place.offset = big_endian ? from_top : unit_bytes * 8 - from_top - place.size;
  return place;
}

// Walks the members into `values`; false when one of them cannot be listed.
bool collect_members(const EntryRef& ref, bool with_locations, dbinfo::debug_more_record& values,
                     std::size_t& members) {
  members = 0;
  for (const std::uint32_t child : direct_children(ref.unit_record(), ref.entry)) {
    const EntryRef member{ref.table, ref.unit_record().entries[child].abbreviation, ref.unit, child};
    if (member.tag() != DW_TAG_member) continue;
    ++members;
    if (const std::string name = member_name(member); !name.empty()) values.names.push_back(name);
    if (const std::uint32_t type = member.type_offset(); type != 0)
      values.member_types.push_back(type + kTypeNumberBase);
    if (with_locations) {
      const auto& names = member.declaration().attribute_names;
      const auto& stored = member.record().attribute_values;
      for (std::size_t i = 0; i < names.size() && i < stored.size(); ++i) {
        if (names[i] != DW_AT_data_member_location) continue;
        if (!member_location(stored[i], values.member_locations.emplace_back())) {
          report_ignored_type("Error - Member " + member.name(true) + " of structure " + ref.name(true) +
                              " has its location in a form that is not read.");
          return false;
        }
      }
      if (values.member_locations.size() + 1 == members)
        bit_place(member, &values.member_locations.emplace_back());
      if (values.member_locations.size() != members || values.member_locations.back().empty()) return false;
    }
    const BitPlace place = bit_place(member, nullptr);
    values.member_bit_sizes.push_back(place.size);
    values.member_bit_offsets.push_back(place.offset);
    if (values.names.size() != members || values.member_types.size() != members) return false;
  }
  const auto& sizes = values.member_bit_sizes;
  if (std::all_of(sizes.begin(), sizes.end(), [](std::uint32_t size) { return size == 0; })) {
    values.member_bit_sizes.clear();
    values.member_bit_offsets.clear();
  }
  return true;
}

void build_member_type(const EntryRef& ref, bool with_locations, std::uint32_t type_code) {
  const std::string name = ref.name(true);
  dbinfo::debug_more_record values;
  std::size_t members = 0;
  bool valid = aggregate_size(ref, values.byte_size) && collect_members(ref, with_locations, values, members);
  if (with_locations && members == 0) valid = false;
  if (!valid) return add_untyped_record(name, ref.type_number());
  add_type_record(name, ref.type_number(), type_code, values);
}

}  // namespace

void build_structure_type(const EntryRef& ref) { build_member_type(ref, true, code::structure); }

void build_union_type(const EntryRef& ref) { build_member_type(ref, false, code::union_of_members); }

}  // namespace kv::elf
