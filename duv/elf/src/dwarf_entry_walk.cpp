// The entry helpers of the type branches: children by depth, attributes by
// name, the unit that holds an offset and the records they add.
#include "dwarf_entry_walk.h"

#include <algorithm>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"
#include "kv/host_services.h"

namespace kv::elf {

// Turns positions in the reader's flat, depth-marked entry lists into names, types, children and
// links to other entries. A reference attribute passes through value_of and reference_offset to
// become a section offset, and entry_at_offset makes an EntryRef of it, which the symbol look-ups
// follow through origin. An EntryRef holds indexes alone and looks its records up in elf_reader()
// at each call, so it is good only while the tables it was made from stay loaded.
const debug_information_unit_type& EntryRef::unit_record() const { return elf_reader().dwarf.units.at(unit); }

const debug_information_type& EntryRef::record() const { return unit_record().entries.at(entry); }

const debug_abbreviation_type& EntryRef::declaration() const {
  return elf_reader().dwarf.abbreviation_tables.at(table).declarations.at(abbreviation);
}

// Names come from the abbreviation, which many entries can share, and values from the entry
// itself; the two are paired by position. The pointer leads into the entry's own vector and lasts
// no longer than that does.
const debug_attribute_value* EntryRef::first(std::uint16_t attribute) const {
  const std::vector<std::uint16_t>& names = declaration().attribute_names;
  const std::vector<debug_attribute_value>& values = record().attribute_values;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i] == attribute) return &values[i];
  return nullptr;
}

std::string EntryRef::name(bool anonymous_rule) const {
  ShortStr255 text;
  get_attribute_short_string(table, abbreviation, unit, entry, DW_AT_name, text, 255, "");
  // An offset belongs to one entry, so nameless entries stay distinct: one at 0x2A becomes "42".
  if (text.empty() && anonymous_rule) return std::to_string(offset());
  return std::string(text.view());
}

std::uint32_t EntryRef::type_offset() const {
  std::uint64_t target = 0;
  get_attribute_number(table, abbreviation, unit, entry, DW_AT_type, target, 0);
  // 0 can stand for "no type" because offset 0 of the section lies in a unit header, where no
  // entry starts.
  return static_cast<std::uint32_t>(target);
}

std::optional<EntryRef> EntryRef::origin() const {
  // The first of the two that has a reference form decides. If its target is not found the result
  // is empty, and DW_AT_specification is not tried after it.
  for (const std::uint16_t attribute : {DW_AT_abstract_origin, DW_AT_specification})
    if (const debug_attribute_value* value = first(attribute);
        value != nullptr && is_reference_form(value->form))
      return entry_at_offset(reference_offset(*value, unit_record()));
  return std::nullopt;
}

// A chain longer than this comes back on itself in a malformed file.
constexpr int kMaxOriginSteps = 8;

std::string EntryRef::symbol_name() const {
  std::optional<EntryRef> at = *this;
  // The walk starts with this entry itself and looks at eight entries at most. It asks without the
  // anonymous rule, since an offset used as a name would end the search before the origin is
  // reached.
  for (int step = 0; at && step < kMaxOriginSteps; ++step, at = at->origin())
    if (std::string text = at->name(false); !text.empty()) return text;
  // The fallback is this entry's own offset, not that of the last origin.
  return name(true);
}

// Searched apart from the name, so the name and the type can come from different entries of the
// chain.
std::uint32_t EntryRef::symbol_type_offset() const {
  std::optional<EntryRef> at = *this;
  for (int step = 0; at && step < kMaxOriginSteps; ++step, at = at->origin())
    if (const std::uint32_t type = at->type_offset(); type != 0) return type;
  return 0;
}

// Entries lie in preorder, so a subtree is the run of deeper entries behind its root. With depths
// 1, 2, 3, 2, 1 and entry 0 the result is 4; a subtree that reaches the end of the unit gives
// entries.size().
std::uint32_t entry_after_children(const debug_information_unit_type& unit, std::uint32_t entry) {
  const std::int32_t depth = unit.entries.at(entry).depth;
  std::uint32_t next = entry + 1;
  while (next < unit.entries.size() && unit.entries[next].depth > depth) ++next;
  return next;
}

std::vector<std::uint32_t> direct_children(const debug_information_unit_type& unit, std::uint32_t entry) {
  std::vector<std::uint32_t> children;
  const std::int32_t depth = unit.entries.at(entry).depth;
  const std::uint32_t end = entry_after_children(unit, entry);
  // The range also holds grandchildren, which the depth test drops: depths 1, 2, 3, 2 give
  // children 1 and 3.
  for (std::uint32_t i = entry + 1; i < end; ++i)
    if (unit.entries[i].depth == depth + 1) children.push_back(i);
  return children;
}

std::optional<EntryRef> entry_at_offset(std::uint32_t offset) {
  const DwarfTables& d = elf_reader().dwarf;
  for (std::uint32_t u = 0; u < d.units.size(); ++u) {
    const debug_information_unit_type& unit = d.units[u];
    // A unit without entries holds no offset; passing it over keeps the
    // search off an entry that does not exist.
    if (unit.entries.empty() || unit.entries.back().offset < offset) continue;
    // Only an exact entry start is found; an offset inside an entry or a unit header gives none.
    const auto found = unit.entry_index.find(offset);
    if (found == unit.entry_index.end() || unit.abbreviation_table >= d.abbreviation_tables.size())
      return std::nullopt;
    const debug_information_type& entry = unit.entries.at(found->second);
    const auto& declarations = d.abbreviation_tables[unit.abbreviation_table].declarations;
    // With this check and the table check above, declaration() on the returned reference cannot
    // throw while the tables stay as they are.
    if (entry.abbreviation >= declarations.size()) return std::nullopt;
    return EntryRef{unit.abbreviation_table, entry.abbreviation, u, found->second};
  }
  return std::nullopt;
}

bool is_constant_form(std::uint16_t form) {
  return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_data8 ||
         form == DW_FORM_sdata || form == DW_FORM_udata;
}

// Relies on the reference codes being consecutive. DW_FORM_ref_sig8 lies outside the range, as its
// value is a signature and not an offset.
bool is_reference_form(std::uint16_t form) { return form >= DW_FORM_ref_addr && form <= DW_FORM_ref_udata; }

bool is_block_form(std::uint16_t form) {
  return form == DW_FORM_block1 || form == DW_FORM_block2 || form == DW_FORM_block4 || form == DW_FORM_block;
}

bool is_expression_form(std::uint16_t form) { return is_block_form(form) || form == DW_FORM_exprloc; }

// Before DW_FORM_sec_offset came with DWARF 4, section offsets were written as data4 or data8,
// hence the constant forms.
bool is_location_list_form(std::uint16_t form) {
  return is_constant_form(form) || is_reference_form(form) || form == DW_FORM_sec_offset;
}

std::uint32_t value_of(const debug_attribute_value& value) {
  const std::size_t count = std::min<std::size_t>(value.bytes.size(), 4);
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < count; ++i) n |= std::uint32_t{value.bytes[i]} << (8 * i);
  // A single byte 0xFE is read as 0x000000FE and becomes 0xFFFFFFFE, which is -2. Four bytes need
  // no extension, and shifting by 32 would be undefined.
  if (value.form == DW_FORM_sdata && count > 0 && count < 4 && (value.bytes[count - 1] & 0x80) != 0)
    n |= ~std::uint32_t{0} << (8 * count);
  return n;
}

std::uint32_t reference_offset(const debug_attribute_value& value, const debug_information_unit_type& unit) {
  const std::uint32_t raw = value_of(value);
  // Other reference forms count from the start of their unit: 0x2D in a unit at 0x100 gives 0x12D.
  if (value.form != DW_FORM_ref_addr) return raw + unit.unit_offset;
  if (dbinfo::get_debug_producer() == dbinfo::debug_producer_enum::IAR)
    return raw - elf_reader().dwarf.info_section_offset;
  return raw;
}

void add_type_record(const std::string& name, std::uint32_t type_number, std::uint32_t type_code,
                     const dbinfo::debug_more_record& values) {
  dbinfo::PUT_DEBUG_TYPE_EXTENDED(name, type_number, type_code, values);
}

void add_untyped_record(const std::string& name, std::uint32_t type_number) {
  add_type_record(name, type_number, dbinfo::type_code::undescribed, {});
}

void report_ignored_type(const std::string& reason) {
  write_status_line(reason);
  write_status_line("Ignoring type and continuing to load");
}

}  // namespace kv::elf
