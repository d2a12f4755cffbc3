// The accessors: the attribute found by its code in the entry's abbreviation,
// its value read by the form the entry stored it in.
#include "kv/elf/dwarf_attributes.h"

#include <algorithm>

#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"
#include "kv/unit_state.h"

namespace kv::elf {
namespace {

// Position and form of the attribute found by the latest getter call. Each lookup through
// get_attribute_number or get_attribute_string clears it first, so after a failed one it holds
// defaults; a caller that needs the form must read it before the next lookup.
LastAttribute& last() {
  static UnitState<LastAttribute> s;
  return *s;
}

// Checks each index against its table before using it, so a bad index gives nullptr like a missing
// attribute. Names in the abbreviation and values in the entry share positions, which is why the
// place of the name selects the value. The position is meaningful only when the result is not
// nullptr.
const debug_attribute_value* find_value(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                                        std::uint32_t entry, std::uint16_t attribute,
                                        std::uint32_t& position) {
  const DwarfTables& d = elf_reader().dwarf;
  if (table >= d.abbreviation_tables.size() || unit >= d.units.size()) return nullptr;
  const auto& declarations = d.abbreviation_tables[table].declarations;
  const auto& entries = d.units[unit].entries;
  if (abbreviation >= declarations.size() || entry >= entries.size()) return nullptr;
  const std::vector<std::uint16_t>& names = declarations[abbreviation].attribute_names;
  const auto it = std::find(names.begin(), names.end(), attribute);
  const std::vector<debug_attribute_value>& values = entries[entry].attribute_values;
  position = static_cast<std::uint32_t>(it - names.begin());
  if (it == names.end() || position >= values.size()) return nullptr;
  return &values[position];
}

// Values are stored least significant byte first, so the bytes 34 12 give 0x1234. Bytes after the
// eighth are ignored, which also keeps the shift below 64, and no bytes give 0.
std::uint64_t assembled(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) n |= std::uint64_t{bytes[i]} << (8 * i);
  return n;
}

// These forms count from the start of their unit, unlike DW_FORM_ref_addr, which
// get_attribute_number handles separately.
bool is_unit_reference(std::uint16_t form) {
  return form == DW_FORM_ref1 || form == DW_FORM_ref2 || form == DW_FORM_ref4 || form == DW_FORM_ref8 ||
         form == DW_FORM_ref_udata;
}

bool is_plain_number(std::uint16_t form) {
  switch (form) {
    case DW_FORM_addr:
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_flag:
    case DW_FORM_sdata:
    case DW_FORM_udata:
    case DW_FORM_sec_offset:
    case DW_FORM_flag_present:
    case DW_FORM_ref_sig8:
      return true;
    default:
      return false;
  }
}

void improper_type() {
  if (dbinfo::debugtext_on()) dbinfo::debugtext_writeln("Error - DWARF Info reading into an improper type");
}

}  // namespace

const LastAttribute& last_attribute() { return last(); }

// On failure the value is the default and the result false, whether the attribute is missing or
// its form holds no number. The value is replaced only after the form has been accepted.
bool get_attribute_number(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                          std::uint32_t entry, std::uint16_t attribute, std::uint64_t& value,
                          std::uint64_t default_value) {
  last() = {};
  value = default_value;
  std::uint32_t position = 0;
  const debug_attribute_value* found = find_value(table, abbreviation, unit, entry, attribute, position);
  if (found == nullptr) return false;
  std::uint64_t n = assembled(found->bytes);
  if (is_unit_reference(found->form)) {
    // Turns a unit-relative reference into one from the start of the section: 0x2A in a unit at
    // 0x100 becomes 0x12A.
    n += elf_reader().dwarf.units[unit].unit_offset;
  } else if (found->form == DW_FORM_ref_addr) {
    // For this producer the stored reference is reduced by the section's offset; for others it is
    // used as stored.
    if (dbinfo::get_debug_producer() == dbinfo::debug_producer_enum::IAR)
      n -= elf_reader().dwarf.info_section_offset;
  } else if (!is_plain_number(found->form)) {
    improper_type();
    return false;
  }
  value = n;
  last() = {position, found->form};
  return true;
}

// Accepts only the two string forms. Their bytes already hold the text itself, so DW_FORM_strp
// needs no lookup in the string section here. Text beyond 255 bytes is cut.
bool get_attribute_string(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                          std::uint32_t entry, std::uint16_t attribute, std::string& text,
                          const std::string& default_text) {
  last() = {};
  text = default_text;
  std::uint32_t position = 0;
  const debug_attribute_value* found = find_value(table, abbreviation, unit, entry, attribute, position);
  if (found == nullptr) return false;
  if (found->form != DW_FORM_string && found->form != DW_FORM_strp) {
    improper_type();
    return false;
  }
  text.assign(found->bytes.begin(), found->bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                               found->bytes.size(), 255)));
  last() = {position, found->form};
  return true;
}

bool get_attribute_short_string(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                                std::uint32_t entry, std::uint16_t attribute, ShortStr255& text,
                                std::size_t max_length, const ShortStr255& default_text) {
  std::string found;
  const bool present = get_attribute_string(table, abbreviation, unit, entry, attribute, found,
                                            std::string(default_text.view()));
  // The limit applies to the default text as well, since a missing attribute leaves it in found.
  text = std::string_view(found).substr(0, std::min<std::size_t>(max_length, 255));
  return present;
}

// Keeps the low 32 bits of the number. The default is passed through untouched, and last_attribute
// still describes this read afterwards.
bool get_attribute_long(std::uint32_t table, std::uint32_t abbreviation, std::uint32_t unit,
                        std::uint32_t entry, std::uint16_t attribute, std::uint32_t& value,
                        std::uint32_t default_value) {
  std::uint64_t n = 0;
  const bool present = get_attribute_number(table, abbreviation, unit, entry, attribute, n, default_value);
  value = present ? static_cast<std::uint32_t>(n) : default_value;
  return present;
}

// Reads the first entry of the first unit directly, without the getters, so last_attribute is left
// as it was. A failed step along the way gives an empty text.
ShortStr255 get_producer_text() {
  const DwarfTables& d = elf_reader().dwarf;
  if (d.abbreviation_tables.empty() || d.units.empty() || d.units[0].entries.empty()) return {};
  const debug_information_unit_type& unit = d.units[0];
  const debug_abbreviation_unit_type& table = d.abbreviation_tables[unit.abbreviation_table];
  // The table counts as the unit's own only if it starts at the offset the unit names.
  if (table.offset != unit.abbreviation_offset) return {};
  const debug_information_type& first = unit.entries[0];
  const debug_abbreviation_type* declaration = find_abbreviation(table, first.abbreviation_code);
  if (declaration == nullptr || declaration->tag != DW_TAG_compile_unit) return {};
  const auto& names = declaration->attribute_names;
  const auto it = std::find(names.begin(), names.end(), DW_AT_producer);
  const std::size_t position = static_cast<std::size_t>(it - names.begin());
  if (it == names.end() || position >= first.attribute_values.size()) return {};
  const std::vector<std::uint8_t>& bytes = first.attribute_values[position].bytes;
  // The stored bytes carry no terminating zero, so the length has to be passed along.
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace kv::elf
