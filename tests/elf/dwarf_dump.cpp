/*
 * Turns what the reader holds in its DWARF tables, and the line records in the debug database,
 * into plain text and sorted rows that can be compared with another tool's output. The entry dump
 * goes from units to entries to attributes and pairs each value with the declaration that its
 * entry's abbreviation selects. Many values are also fetched by attribute code through the
 * reader's lookup functions, so a dump made inside a test fails that test where the two ways
 * disagree. Both dumps read shared state, so a load has to come first.
 */
#include "dwarf_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

// A code missing from the table keeps its prefix and shows in hex, so an unknown tag 0x4200 reads
// DW_TAG_0x4200.
std::string name_or_number(const std::map<std::uint16_t, const char*>& names, const char* prefix,
                           std::uint16_t code) {
  const auto it = names.find(code);
  if (it != names.end()) return std::string(prefix) + it->second;
  std::ostringstream out;
  out << prefix << "0x" << std::hex << code;
  return out.str();
}

// Bytes are not padded: 0x0c and 0xa0 give "c a0", and an empty block gives an empty string. The
// widening to unsigned matters, because a stream prints a uint8_t as a character.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::ostringstream out;
  out << std::hex;
  for (std::size_t i = 0; i < bytes.size(); ++i) out << (i == 0 ? "" : " ") << unsigned{bytes[i]};
  return out.str();
}

// Takes the bytes lowest first and extends the top bit of the last one used: {0x80, 0xff} gives
// 0xff80 over 16 bits, hence -128, while {0x7e} stays 126. Bytes after the eighth are ignored, and
// no bytes give 0.
std::int64_t sign_extended(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) n |= std::uint64_t{bytes[i]} << (8 * i);
  const std::size_t bits = std::min<std::size_t>(bytes.size(), 8) * 8;
  // The two bounds on bits guard the shifts: with 64 bits the mask would be shifted by its full
  // width, and with 0 bits the subtraction would wrap. Nothing in n is set at or above bits, so n
  // >> (bits - 1) is the sign bit alone.
  if (bits < 64 && bits != 0 && (n >> (bits - 1)) != 0) n |= ~std::uint64_t{0} << bits;
  return static_cast<std::int64_t>(n);
}

bool is_block(std::uint16_t form) {
  return form == DW_FORM_block1 || form == DW_FORM_block2 || form == DW_FORM_block4 ||
         form == DW_FORM_block || form == DW_FORM_exprloc;
}

// These forms count from the start of their unit, so value_text adds the unit's offset.
// DW_FORM_ref_addr is left out because it already holds a section offset.
bool is_unit_reference(std::uint16_t form) {
  return form == DW_FORM_ref1 || form == DW_FORM_ref2 || form == DW_FORM_ref4 || form == DW_FORM_ref8 ||
         form == DW_FORM_ref_udata;
}

// The value from its bytes; where the attribute is the first of its code in
// the entry, the accessors must give the same.
std::string value_text(std::uint32_t u, std::uint32_t e, std::size_t a) {
  const DwarfTables& d = elf_reader().dwarf;
  const debug_information_unit_type& unit = d.units[u];
  const debug_information_type& entry = unit.entries[e];
  const debug_abbreviation_type& decl =
      d.abbreviation_tables[unit.abbreviation_table].declarations[entry.abbreviation];
  const debug_attribute_value& value = entry.attribute_values[a];
  const std::uint16_t attribute = decl.attribute_names[a];
  // The accessors are asked by attribute code, not by position, so a repeat cannot be checked
  // through them. With the codes 3, 0x49, 3 the search for a = 2 stops at position 0, and the
  // comparison is skipped.
  const bool first_of_its_code =
      std::find(decl.attribute_names.begin(), decl.attribute_names.end(), attribute) ==
      decl.attribute_names.begin() + static_cast<std::ptrdiff_t>(a);
  // This form has no data in the entry; being listed is its value. It has to return before the
  // numeric path, which would turn an empty byte list into 0.
  if (value.form == DW_FORM_flag_present) return "true";
  if (is_block(value.form)) return hex_bytes(value.bytes);
  if (value.form == DW_FORM_sdata) return std::to_string(sign_extended(value.bytes));
  if (value.form == DW_FORM_string || value.form == DW_FORM_strp) {
    const std::string text(value.bytes.begin(), value.bytes.end());
    std::string accessed;
    if (first_of_its_code) {
      EXPECT_TRUE(
          get_attribute_string(unit.abbreviation_table, entry.abbreviation, u, e, attribute, accessed, ""));
      // The accessor is expected to stop at 255 characters, so the full text is cut to match: a
      // name of 300 characters is compared, and dumped, as its first 255.
      EXPECT_EQ(accessed, text.substr(0, 255));
    }
    return text.substr(0, 255);
  }
  std::uint64_t n = 0;
  // Lowest byte first: {0x34, 0x12} gives 0x1234, dumped as 4660. The limit of eight bytes keeps
  // the shift below 64.
  for (std::size_t i = 0; i < value.bytes.size() && i < 8; ++i) n |= std::uint64_t{value.bytes[i]} << (8 * i);
  // A reference of 0x2d in a unit at 0x100 becomes 0x12d, dumped as 301. The sum is made before
  // the check below, so the accessor too must return the section offset.
  if (is_unit_reference(value.form)) n += unit.unit_offset;
  if (first_of_its_code) {
    std::uint64_t accessed = 0;
    EXPECT_TRUE(
        get_attribute_number(unit.abbreviation_table, entry.abbreviation, u, e, attribute, accessed, 0))
        << "form " << value.form;
    EXPECT_EQ(accessed, n);
  }
  return std::to_string(n);
}

// Cuts after whichever slash comes last, forward or backward: "src\a/b.c" gives "b.c". A name
// without one is returned whole.
std::string after_last_delimiter(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace

// The table is built on the first call and kept. 0x2e gives DW_TAG_subprogram, and 0x03, which it
// lacks, gives DW_TAG_0x3.
std::string tag_name(std::uint16_t tag) {
  static const std::map<std::uint16_t, const char*> names = {{0x01, "array_type"},
                                                             {0x02, "class_type"},
                                                             {0x04, "enumeration_type"},
                                                             {0x05, "formal_parameter"},
                                                             {0x0b, "lexical_block"},
                                                             {0x0d, "member"},
                                                             {0x0f, "pointer_type"},
                                                             {0x11, "compile_unit"},
                                                             {0x13, "structure_type"},
                                                             {0x15, "subroutine_type"},
                                                             {0x16, "typedef"},
                                                             {0x17, "union_type"},
                                                             {0x18, "unspecified_parameters"},
                                                             {0x1d, "inlined_subroutine"},
                                                             {0x21, "subrange_type"},
                                                             {0x24, "base_type"},
                                                             {0x26, "const_type"},
                                                             {0x28, "enumerator"},
                                                             {0x2e, "subprogram"},
                                                             {0x34, "variable"},
                                                             {0x35, "volatile_type"},
                                                             {0x39, "namespace"},
                                                             {0x4109, "GNU_call_site"},
                                                             {0x410a, "GNU_call_site_parameter"}};
  return name_or_number(names, "DW_TAG_", tag);
}

// The two linkage name codes, 0x6e and 0x2007, keep separate names, so a dump shows which of them
// the file carries.
std::string attribute_name(std::uint16_t attribute) {
  static const std::map<std::uint16_t, const char*> names = {{0x01, "sibling"},
                                                             {0x02, "location"},
                                                             {0x03, "name"},
                                                             {0x0b, "byte_size"},
                                                             {0x10, "stmt_list"},
                                                             {0x11, "low_pc"},
                                                             {0x12, "high_pc"},
                                                             {0x13, "language"},
                                                             {0x1b, "comp_dir"},
                                                             {0x1c, "const_value"},
                                                             {0x20, "inline"},
                                                             {0x25, "producer"},
                                                             {0x27, "prototyped"},
                                                             {0x2f, "upper_bound"},
                                                             {0x31, "abstract_origin"},
                                                             {0x32, "accessibility"},
                                                             {0x34, "artificial"},
                                                             {0x38, "data_member_location"},
                                                             {0x39, "decl_column"},
                                                             {0x3a, "decl_file"},
                                                             {0x3b, "decl_line"},
                                                             {0x3c, "declaration"},
                                                             {0x3e, "encoding"},
                                                             {0x3f, "external"},
                                                             {0x40, "frame_base"},
                                                             {0x47, "specification"},
                                                             {0x49, "type"},
                                                             {0x52, "entry_pc"},
                                                             {0x55, "ranges"},
                                                             {0x57, "call_column"},
                                                             {0x58, "call_file"},
                                                             {0x59, "call_line"},
                                                             {0x63, "explicit"},
                                                             {0x64, "object_pointer"},
                                                             {0x6e, "linkage_name"},
                                                             {0x88, "alignment"},
                                                             {0x2007, "MIPS_linkage_name"},
                                                             {0x2111, "GNU_call_site_value"},
                                                             {0x2117, "GNU_all_call_sites"},
                                                             {0x2137, "GNU_locviews"},
                                                             {0x2138, "GNU_entry_view"}};
  return name_or_number(names, "DW_AT_", attribute);
}

std::string form_name(std::uint16_t form) {
  static const std::map<std::uint16_t, const char*> names = {
      {0x01, "addr"},     {0x03, "block2"},     {0x04, "block4"},   {0x05, "data2"},
      {0x06, "data4"},    {0x07, "data8"},      {0x08, "string"},   {0x09, "block"},
      {0x0a, "block1"},   {0x0b, "data1"},      {0x0c, "flag"},     {0x0d, "sdata"},
      {0x0e, "strp"},     {0x0f, "udata"},      {0x10, "ref_addr"}, {0x11, "ref1"},
      {0x12, "ref2"},     {0x13, "ref4"},       {0x14, "ref8"},     {0x15, "ref_udata"},
      {0x16, "indirect"}, {0x17, "sec_offset"}, {0x18, "exprloc"},  {0x19, "flag_present"},
      {0x20, "ref_sig8"}};
  return name_or_number(names, "DW_FORM_", form);
}

std::vector<std::string> dump_entries() {
  std::vector<std::string> lines;
  const DwarfTables& d = elf_reader().dwarf;
  for (std::uint32_t u = 0; u < d.units.size(); ++u) {
    const debug_information_unit_type& unit = d.units[u];
    for (std::uint32_t e = 0; e < unit.entries.size(); ++e) {
      const debug_information_type& entry = unit.entries[e];
      const debug_abbreviation_type& decl =
          d.abbreviation_tables[unit.abbreviation_table].declarations[entry.abbreviation];
      std::ostringstream head;
      // The base set by std::hex stays on the stream, so std::dec must come before the depth, or a
      // depth of 10 would print as "a".
      head << "0x" << std::hex << entry.offset << std::dec << " " << entry.depth << " " << tag_name(decl.tag);
      lines.push_back(head.str());
      for (std::size_t a = 0; a < entry.attribute_values.size(); ++a)
        lines.push_back("  " + attribute_name(decl.attribute_names[a]) + " " +
                        form_name(entry.attribute_values[a].form) + " " + value_text(u, e, a));
    }
  }
  return lines;
}

// googletest finds this overload through the argument's namespace and uses it in failure messages,
// as in {0x8000 main.c:12}.
void PrintTo(const LineRow& r, std::ostream* out) {
  *out << std::hex << "{0x" << r.address << std::dec << " " << r.file << ":" << r.line << "}";
}

std::vector<LineRow> database_rows() {
  std::vector<LineRow> rows;
  // Follows the higher links from the head until null. The sort afterwards, by address, then file,
  // then line, makes the result independent of the order of the list.
  for (const dbinfo::debug_line_record* r = dbinfo::get_line_list_head(); r != nullptr; r = r->higher) {
    const dbinfo::debug_file_record* file = dbinfo::get_source_file_record(r->file_number);
    // A record whose file number has no file record is kept with "?" as its name, so it shows up
    // as a difference instead of vanishing.
    rows.push_back({r->address, file == nullptr ? "?" : after_last_delimiter(file->name), r->line_number});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string command_output(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  // The expectation above records the failure without leaving the function, so this return keeps
  // fread from a null pipe.
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return text;
}

}  // namespace kv::elf::testing
