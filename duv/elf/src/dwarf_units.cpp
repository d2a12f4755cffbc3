// The compilation units of ".debug_info": each header, its abbreviation
// table (repaired when the header's offset matches none), and every entry
// with its depth, last-sibling mark and attribute values.
#include <algorithm>
#include <string>

#include "dwarf_attribute_reading.h"
#include "dwarf_refusal.h"
#include "kv/elf/dwarf_tables.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::elf {
namespace {

constexpr std::uint32_t kNoTable = UINT32_MAX;

std::string hex(std::uint32_t v) { return "$" + std::string(hex_long(v).view()); }

std::uint32_t table_at(const DwarfTables& d, std::uint32_t offset) {
  for (std::uint32_t i = 0; i < d.abbreviation_tables.size(); ++i)
    if (d.abbreviation_tables[i].offset == offset) return i;
  return kNoTable;
}

// Producers that wrote a file offset or an address where a section offset
// belongs: when the offset is the table's offset moved by one of them, every
// table moves by as much, so the following units match without repair.
std::uint32_t rebased_table(DwarfTables& d, std::uint32_t offset) {
  for (const std::uint32_t base : {d.abbrev_section_offset, d.abbrev_section_address}) {
    const std::uint32_t i = table_at(d, offset - base);
    if (base == 0 || i == kNoTable) continue;
    for (debug_abbreviation_unit_type& t : d.abbreviation_tables) t.offset += base;
    return i;
  }
  return kNoTable;
}

// The table an offset inside the section falls into.
std::uint32_t enclosing_table(const DwarfTables& d, std::uint32_t offset) {
  const auto& tables = d.abbreviation_tables;
  if (tables.empty() || offset >= d.abbrev_section_size) return kNoTable;
  if (tables.size() == 1) return 0;
  if (offset > tables.back().offset) return static_cast<std::uint32_t>(tables.size() - 1);
  for (std::uint32_t k = 0; k + 1 < tables.size(); ++k)
    if (tables[k].offset <= offset && offset < tables[k + 1].offset) return k;
  return kNoTable;
}

std::uint32_t abbreviation_table_of(DwarfTables& d, debug_information_unit_type& unit) {
  const std::uint32_t exact = table_at(d, unit.abbreviation_offset);
  if (exact != kNoTable) return exact;
  write_status_line("Warning - DWARF information not compliant with version 2.0");
  write_status_line("Invalid location specified for debug abbreviation information");
  write_status_line("Attempting to continue loading DWARF information");
  const std::uint32_t rebased = rebased_table(d, unit.abbreviation_offset);
  if (rebased != kNoTable) return rebased;
  const std::uint32_t enclosing = enclosing_table(d, unit.abbreviation_offset);
  if (enclosing == kNoTable) throw detail::DwarfRefusal{kElfBadAbbreviations, {}};
  unit.abbreviation_offset = d.abbreviation_tables[enclosing].offset;
  return enclosing;
}

// Tracks depths and, per open sibling list, its last entry so far: a null
// entry closes the innermost list and marks that entry.
class SiblingLists {
 public:
  std::int32_t depth() const { return static_cast<std::int32_t>(last_.size()) - 1; }
  void add(std::uint32_t entry, bool has_children) {
    if (last_.empty()) last_.push_back(kNone);
    last_.back() = entry;
    if (has_children) last_.push_back(kNone);
  }
  // The entry the null entry marks, or kNone; a null outside every list is padding.
  std::uint32_t close() {
    if (last_.size() <= 1) return kNone;
    const std::uint32_t closed = last_.back();
    last_.pop_back();
    return closed;
  }
  static constexpr std::uint32_t kNone = UINT32_MAX;

 private:
  std::vector<std::uint32_t> last_;
};

void read_entries(ElfReader& reader, debug_information_unit_type& unit, std::uint32_t section_start,
                  std::uint32_t unit_end) {
  ElfFileImage& file = reader.image;
  const debug_abbreviation_unit_type& table = reader.dwarf.abbreviation_tables[unit.abbreviation_table];
  // One entry takes a byte at least, so the bytes left bound the table.
  unit.entries.reserve(std::max<std::uint32_t>((unit_end - file.position()) / 8, 1));
  SiblingLists lists;
  while (static_cast<std::uint32_t>(file.position()) < unit_end) {
    const std::uint32_t offset = static_cast<std::uint32_t>(file.position()) - section_start;
    const std::uint32_t code = static_cast<std::uint32_t>(read_uleb128(file));
    if (code == 0) {
      const std::uint32_t closed = lists.close();
      if (closed != SiblingLists::kNone) unit.entries[closed].last_sibling = true;
      continue;
    }
    const auto declaration = table.code_index.find(code);
    if (declaration == table.code_index.end())
      throw detail::UnreadableUnitRest{"abbreviation code " + std::to_string(code) + " at " + hex(offset) +
                                       " is not declared"};
    const debug_abbreviation_type& d = table.declarations[declaration->second];
    // Kept only once every value is read, so that a skipped rest leaves no half entry.
    debug_information_type entry;
    entry.offset = offset;
    entry.abbreviation_code = code;
    entry.abbreviation = declaration->second;
    entry.depth = std::max(lists.depth(), 0);
    entry.attribute_values.resize(d.attribute_forms.size());
    for (std::size_t i = 0; i < d.attribute_forms.size(); ++i)
      detail::read_attribute_value(reader, unit, d.attribute_forms[i], entry.attribute_values[i]);
    unit.entries.push_back(std::move(entry));
    lists.add(static_cast<std::uint32_t>(unit.entries.size() - 1), d.has_children != 0);
  }
}

// The bytes of a unit header after its initial length.
std::uint32_t header_size(const debug_information_unit_type& unit) { return unit.offset_64 ? 11 : 7; }

// A unit of a version not read here keeps the same initial length, so the
// next unit is still found: a file that mixes versions (its own units of
// DWARF 4 and a library's of DWARF 5) keeps the units it can read.
void skip_unit_of_other_version(DwarfTables& d, std::uint16_t version) {
  d.units.pop_back();
  if (std::find(d.skipped_versions.begin(), d.skipped_versions.end(), version) != d.skipped_versions.end())
    return;
  d.skipped_versions.push_back(version);
  write_status_line("Warning - DWARF compilation units of version " + std::to_string(version) +
                    " are skipped; only versions 2, 3 and 4 are read");
}

// False when the unit or its rest was skipped.
bool read_unit(ElfReader& reader, std::uint32_t start, std::uint32_t end, std::uint32_t& expected) {
  ElfFileImage& file = reader.image;
  DwarfTables& d = reader.dwarf;
  debug_information_unit_type& unit = d.units.emplace_back();
  unit.unit_offset = static_cast<std::uint32_t>(file.position()) - start;
  unit.unit_length = read_initial_length(file, unit.offset_64);
  const std::uint64_t unit_end =
      std::uint64_t{static_cast<std::uint32_t>(file.position())} + unit.unit_length;
  if (unit.unit_length < header_size(unit) || unit_end > end)
    throw detail::DwarfRefusal{
        kElfBadDebugInfo,
        {"Warning - DWARF compilation unit at " + hex(unit.unit_offset) + " has length " +
         hex(unit.unit_length) + ", which does not fit the debug_info section"}};
  expected = static_cast<std::uint32_t>(unit_end);
  unit.version = read_u16(file);
  if (unit.version < 2 || unit.version > 4) {
    skip_unit_of_other_version(d, unit.version);
    return false;
  }
  unit.abbreviation_offset = read_offset(file, unit.offset_64);
  unit.abbreviation_table = abbreviation_table_of(d, unit);
  unit.address_size = read_u8(file);
  bool whole = true;
  try {
    read_entries(reader, unit, start, expected);
  } catch (const detail::UnreadableUnitRest& unreadable) {
    write_status_line("Warning - DWARF compilation unit at " + hex(unit.unit_offset) + ": " +
                      unreadable.reason + "; the rest of the unit is skipped");
    whole = false;
  }
  for (std::uint32_t i = 0; i < unit.entries.size(); ++i) unit.entry_index.emplace(unit.entries[i].offset, i);
  return whole;
}

void read_units(ElfReader& reader, std::uint32_t start, std::uint32_t end) {
  ElfFileImage& file = reader.image;
  file.seek(start);
  std::uint32_t expected = start;
  bool whole = true;
  while (expected < end) {
    if (static_cast<std::uint32_t>(file.position()) != expected) {
      if (whole) {
        write_status_line("Warning - DWARF compilation unit header begins or ends unexpectedly");
        write_status_line("Attempting to continue loading DWARF information");
      }
      file.seek(expected);
    }
    whole = read_unit(reader, start, end, expected);
  }
}

}  // namespace

void read_debug_units(ElfReader& reader, std::uint32_t start, std::uint32_t end) {
  reader.dwarf.units.clear();
  detail::refusing_read([&] { read_units(reader, start, end); });
}

}  // namespace kv::elf
