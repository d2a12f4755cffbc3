// The type records the entry passes make of the test firmware (DWARF 2, 3
// and 4 builds) against llvm-dwarfdump of the same files: every type entry
// as one normalised line (kind, name, size, target, members with their types
// and offsets, enumerators, dimensions) on each side.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_output.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kvfw/firmware.h"

namespace kv::elf::testing {
namespace {

// One entry of the oracle's dump.
struct DumpEntry {
  std::uint32_t offset = 0;
  // Nesting level, 0 for a unit. The value -1 marks a placeholder line, which the tree walks have
  // to ignore because it would otherwise pass for an entry above the unit.
  int depth = 0;
  std::string tag;
  std::map<std::string, std::string> attributes;  // the first of each name

  bool has(const std::string& a) const { return attributes.count(a) != 0; }
  std::string text(const std::string& a) const { return has(a) ? attributes.at(a) : ""; }
};

std::vector<DumpEntry> dump_of(const std::string& path) {
  static const std::regex entry_line(R"(^0x([0-9a-f]{8}):( +)(DW_TAG_\w+))");
  // The group is greedy and runs to the last parenthesis of the line, so a value with parentheses
  // of its own is kept whole.
  static const std::regex attribute_line(R"(^\s+(DW_AT_\w+)\s+\((.*)\)$)");
  std::vector<DumpEntry> entries;
  std::smatch m;
  for (const std::string& line : lines_of(command_output("llvm-dwarfdump --debug-info " + path))) {
    if (std::regex_search(line, m, entry_line)) {
      // The dump puts one space after the colon for a unit and two more for each level below it:
      // one space gives (1 - 1) / 2 = 0, five give (5 - 1) / 2 = 2.
      entries.push_back({static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)),
                         static_cast<int>(m[2].length() - 1) / 2,
                         m[3],
                         {}});
    } else if (line.rfind("0x", 0) == 0) {
      entries.push_back({0, -1, "NULL", {}});  // closes a list; never a type
    } else if (std::regex_search(line, m, attribute_line) && !entries.empty()) {
      entries.back().attributes.try_emplace(m[1], m[2]);
    }
  }
  return entries;
}

// "0x1f", "(-1)", "0x000003ff \"int\"", "DW_OP_plus_uconst 0x4" as numbers.
std::int64_t number_in(const std::string& text) {
  // Hexadecimal is tried first, since the decimal alternative alone would read "0x1f" as 0. Base 0
  // below then lets the prefix choose the radix.
  static const std::regex number(R"((-?0x[0-9a-f]+|-?[0-9]+))");
  std::smatch m;
  if (!std::regex_search(text, m, number)) return 0;
  return std::stoll(m[1], nullptr, 0);
}

std::string quoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
}

// Works on the flat dump, where an entry's children follow it and are told apart by depth alone.
// References are resolved through by_offset_, and lines() turns the entries into the text that
// record_line must give for the matching records.
class OracleTypes {
 public:
  explicit OracleTypes(std::vector<DumpEntry> entries) : entries_(std::move(entries)) {
    // Placeholders stay out of the index: they have offset 0, and that value stands for a missing
    // target, so at(0) has to return null.
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].depth >= 0) by_offset_[entries_[i].offset] = i;
  }

  std::map<std::uint32_t, std::string> lines() const {
    std::map<std::uint32_t, std::string> out;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (std::optional<std::string> line = line_of(i)) out[entries_[i].offset] = *line;
    return out;
  }

 private:
  const DumpEntry* at(std::uint32_t offset) const {
    const auto found = by_offset_.find(offset);
    return found != by_offset_.end() ? &entries_[found->second] : nullptr;
  }
  std::vector<std::size_t> children(std::size_t i) const {
    std::vector<std::size_t> out;
    // The scan ends at the next entry of the same depth or of a smaller one. For depths 1, 2, 3,
    // 2, -1, 1 it returns both entries of depth 2: the grandchild at 3 is passed over and the -1
    // does not end it.
    for (std::size_t j = i + 1; j < entries_.size() && entries_[j].depth != entries_[i].depth; ++j)
      if (entries_[j].depth == entries_[i].depth + 1)
        out.push_back(j);
      else if (entries_[j].depth >= 0 && entries_[j].depth < entries_[i].depth)
        break;
    return out;
  }
  // Every enclosing entry is a unit, a namespace, a function or a block: the
  // first pass steps over what classes hold.
  bool in_code_scopes(std::size_t i) const {
    int depth = entries_[i].depth;
    // Walks backwards from parent to parent: the nearest earlier entry with a smaller depth is the
    // parent, and its depth becomes the new limit. A function inside a class fails when the class
    // is reached, even if another function lies in between.
    for (std::size_t j = i; j-- > 0 && depth > 0;) {
      if (entries_[j].depth < 0 || entries_[j].depth >= depth) continue;
      depth = entries_[j].depth;
      const std::string& t = entries_[j].tag;
      if (t != "DW_TAG_compile_unit" && t != "DW_TAG_subprogram" && t != "DW_TAG_inlined_subroutine" &&
          t != "DW_TAG_lexical_block" && t != "DW_TAG_namespace")
        return false;
    }
    return true;
  }
  std::string name(const DumpEntry& e, bool anonymous_rule) const {
    if (e.has("DW_AT_name")) return quoted(e.text("DW_AT_name"));
    return anonymous_rule ? std::to_string(e.offset) : "";
  }
  // The entry a concrete instance or a definition takes its name and type from.
  const DumpEntry* origin(const DumpEntry& e) const {
    // The abstract origin is followed first when an entry has both. Null ends the callers' loops,
    // also for a reference that leads to no entry of the dump.
    for (const char* a : {"DW_AT_abstract_origin", "DW_AT_specification"})
      if (e.has(a)) return at(static_cast<std::uint32_t>(number_in(e.text(a))));
    return nullptr;
  }
  std::string name_through_origins(const DumpEntry& e) const {
    // The nearest name along the chain wins. If the chain ends without one, the number is the
    // offset of e itself, not of the last origin.
    for (const DumpEntry* o = &e; o != nullptr; o = origin(*o))
      if (o->has("DW_AT_name")) return quoted(o->text("DW_AT_name"));
    return std::to_string(e.offset);
  }
  std::uint32_t target_through_origins(const DumpEntry& e) const {
    for (const DumpEntry* o = &e; o != nullptr; o = origin(*o))
      if (o->has("DW_AT_type")) return target(*o);
    return 0;
  }
  // A prototype, an abstract instance and an instance without code are no
  // functions.
  static bool has_code(const DumpEntry& e) {
    if (e.has("DW_AT_declaration") || e.has("DW_AT_inline")) return false;
    const bool instance = e.has("DW_AT_abstract_origin") || e.has("DW_AT_specification");
    return !instance || e.has("DW_AT_low_pc");
  }
  static std::uint32_t target(const DumpEntry& e) {
    // Zero can stand for "no type" because a unit header, not an entry, lies at offset 0.
    return e.has("DW_AT_type") ? static_cast<std::uint32_t>(number_in(e.text("DW_AT_type"))) : 0;
  }
  static std::uint32_t size(const DumpEntry& e) {
    return static_cast<std::uint32_t>(number_in(e.text("DW_AT_byte_size")));
  }

  // The leading letter or word has to be the one record_line writes for the same kind. No text
  // means that no record is expected, which covers class types and functions without code.
  std::optional<std::string> line_of(std::size_t i) const {
    const DumpEntry& e = entries_[i];
    const std::string& t = e.tag;
    if (t == "DW_TAG_base_type") return "B " + name(e, false) + " " + std::to_string(size(e));
    if (t == "DW_TAG_pointer_type")
      return target(e) == 0 ? "untyped-pointer 4" : "P " + std::to_string(target(e)) + " 4";
    if (t == "DW_TAG_typedef") return "T " + name(e, true) + " " + std::to_string(target(e));
    if (t == "DW_TAG_const_type" || t == "DW_TAG_volatile_type")
      return target(e) == 0 ? std::string("untyped") : "n " + std::to_string(target(e));
    if (t == "DW_TAG_subroutine_type") return "X " + name(e, true) + " " + std::to_string(target(e));
    // Functions are procedures too, where the symbol pass reaches them; an
    // inlined call keeps its decimal name.
    if (t == "DW_TAG_inlined_subroutine" && in_code_scopes(i))
      return "X " + name(e, true) + " " + std::to_string(target_through_origins(e));
    if (t == "DW_TAG_subprogram" && in_code_scopes(i) && has_code(e))
      return "X " + name_through_origins(e) + " " + std::to_string(target_through_origins(e));
    if (t == "DW_TAG_enumeration_type") {
      std::string line = "N " + name(e, true) + " " + std::to_string(e.has("DW_AT_byte_size") ? size(e) : 4);
      // Values go through 32 bits signed on both sides, so 0xffffffff and -1 both print as -1.
      for (const std::size_t c : children(i))
        line += " " + name(entries_[c], false) + "=" +
                std::to_string(static_cast<std::int32_t>(number_in(entries_[c].text("DW_AT_const_value"))));
      return line;
    }
    if (t == "DW_TAG_structure_type" || t == "DW_TAG_union_type") {
      const bool structure = t == "DW_TAG_structure_type";
      std::string line = std::string(structure ? "S " : "U ") + name(e, true) + " " + std::to_string(size(e));
      // One member that cannot be listed turns the line into "untyped", whatever was collected
      // before it. Nested types and functions are skipped here, as they are no members.
      for (const std::size_t c : children(i)) {
        const DumpEntry& m = entries_[c];
        if (m.tag != "DW_TAG_member") continue;
        if (target(m) == 0) return std::string("untyped");
        // An anonymous structure or union member goes by its offset; any other unnamed one spoils the list.
        const DumpEntry* type = at(target(m));
        const bool anonymous_aggregate =
            type != nullptr && (type->tag == "DW_TAG_structure_type" || type->tag == "DW_TAG_union_type");
        if (!m.has("DW_AT_name") && !anonymous_aggregate) return std::string("untyped");
        line += " " + name(m, true) + ":" + std::to_string(target(m));
        if (structure) line += "@" + std::to_string(number_in(m.text("DW_AT_data_member_location")));
      }
      return line;
    }
    if (t == "DW_TAG_array_type") return array_line(i);
    return std::nullopt;
  }

  std::string array_line(std::size_t i) const {
    const DumpEntry& e = entries_[i];
    std::uint32_t element = target(e);
    const DumpEntry* at_element = at(element);
    // Descends through arrays, typedefs and qualifiers to the innermost element; element and
    // at_element move together. An array of a typedef of unsigned char ends at unsigned char. The
    // set stops the walk when a reference leads back to an entry already visited.
    for (std::set<std::uint32_t> seen; at_element != nullptr && seen.insert(element).second;) {
      const std::string& t = at_element->tag;
      if (t != "DW_TAG_array_type" && t != "DW_TAG_typedef" && t != "DW_TAG_const_type" &&
          t != "DW_TAG_volatile_type")
        break;
      element = target(*at_element);
      at_element = at(element);
    }
    if (at_element == nullptr) return "untyped";
    const std::uint32_t element_size = at_element->has("DW_AT_byte_size")
                                           ? size(*at_element)
                                           : (at_element->tag == "DW_TAG_pointer_type" ? 4 : 0);
    std::string dimensions;
    std::uint32_t total = 1;
    bool variable = false;
    // Collects the bounds of this array and then of an element that is directly an array,
    // outermost first, so 2 rows of an array of 5 give " 2 5".
    for (std::size_t a = i; a != entries_.size();) {
      for (const std::size_t c : children(a)) {
        const DumpEntry& s = entries_[c];
        for (const char* bound : {"DW_AT_upper_bound", "DW_AT_count"}) {
          if (!s.has(bound)) continue;
          const std::string value = s.text(bound);
          // A bound that refers to a variable is dumped as an offset of full width, such as
          // 0x0000004a, ten characters; a constant such as 0x02 is shorter. The entry must exist
          // too before the bound is taken as variable.
          const DumpEntry* holder =
              value.find('"') == std::string::npos && value.size() == 10 ? at(number_in(value)) : nullptr;
          if (holder != nullptr) {
            dimensions += " var:" + name(*holder, true);
            variable = true;
            continue;
          }
          // An upper bound is the last index, so 2 means 3 elements; a count is the length
          // already. A subrange with both attributes adds two dimensions.
          const std::uint32_t length = static_cast<std::uint32_t>(number_in(value)) +
                                       (std::string(bound) == "DW_AT_upper_bound" ? 1 : 0);
          dimensions += " " + std::to_string(length);
          total *= length;
        }
      }
      const DumpEntry* next = at(target(entries_[a]));
      a = next != nullptr && next->tag == "DW_TAG_array_type" ? by_offset_.at(next->offset) : entries_.size();
    }
    if (dimensions.empty()) return "untyped";
    // A declared size wins. Otherwise a variable bound makes the total 0, and fixed bounds
    // multiply: 3 * 4 elements of 4 bytes give 48.
    if (e.has("DW_AT_byte_size"))
      total = size(e);
    else if (variable)
      total = 0;
    else
      total *= element_size;
    return "Z " + name(e, true) + " " + std::to_string(element) + " " + std::to_string(element_size) + " " +
           std::to_string(total) + dimensions;
  }

  std::vector<DumpEntry> entries_;
  std::map<std::uint32_t, std::size_t> by_offset_;
};

// The same line from a record of the database.
std::string record_line(const dbinfo::debug_type_record& t) {
  const dbinfo::debug_more_record& m = *t.more;
  // Type numbers are entry offsets plus 1000, so 1042 prints as 42. The subtraction is unsigned
  // and would wrap for 0, which is why a procedure's missing return type is tested first.
  auto offset = [](std::uint32_t number) { return std::to_string(number - 1000); };
  switch (t.type_code) {
    // Both pointer codes print as P, since the dump does not tell small from large.
    case 'P':
    case 'O':
      return "P " + offset(m.referenced_type) + " " + std::to_string(m.byte_size);
    case 32:
      return "untyped-pointer " + std::to_string(m.byte_size);
    case 'T':
      return "T " + t.name + " " + offset(m.referenced_type);
    case 'n':
      return "n " + offset(m.referenced_type);
    case 'X':
      return "X " + t.name + " " + (m.return_type == 0 ? "0" : offset(m.return_type));
    case 199:
      return "untyped";
    case 'N': {
      std::string line = "N " + t.name + " " + std::to_string(m.byte_size);
      for (std::size_t i = 0; i < m.names.size() && i < m.enum_values.size(); ++i)
        line += " " + m.names[i] + "=" + std::to_string(static_cast<std::int32_t>(m.enum_values[i]));
      return line;
    }
    case 'S':
    case 'U': {
      std::string line =
          std::string(1, static_cast<char>(t.type_code)) + " " + t.name + " " + std::to_string(m.byte_size);
      for (std::size_t i = 0; i < m.names.size(); ++i) {
        line += " " + m.names[i] + ":" + offset(m.member_types.at(i));
        if (t.type_code != 'S') continue;
        // DW_OP_plus_uconst and its ULEB128 operand.
        const dbinfo::dyn_lw_array& words = m.member_locations.at(i);
        std::uint32_t at = 0;
        // The operand holds seven bits per word, lowest first: {0x23, 0x84, 0x01} gives 0x04 | 1
        // << 7 = 132.
        for (std::size_t w = 1, shift = 0; w < words.size(); ++w, shift += 7)
          at |= (words[w] & 0x7F) << shift;
        line += "@" + std::to_string(words.at(0) == 0x23 ? at : 0xFFFFFFFF);
      }
      return line;
    }
    case 'Z': {
      std::string line = "Z " + t.name + " " + offset(m.element_type) + " " + std::to_string(m.byte_size) +
                         " " + std::to_string(m.total_size);
      // For an array member_types holds lengths, not type numbers, so no 1000 is taken off.
      for (std::size_t i = 0; i < m.member_types.size(); ++i)
        line +=
            m.dimension_is_variable.at(i) ? " var:" + m.names.at(i) : " " + std::to_string(m.member_types[i]);
      return line;
    }
    // The remaining codes are taken as base types. The code itself is left out of the line, so
    // this comparison checks name and size alone.
    default:
      return "B " + t.name + " " + std::to_string(m.byte_size);
  }
}

// Puts the lines into one text, so that a failure shows where they differ and a search can use the
// closing newline to anchor the end of a line.
std::string joined(const std::map<std::uint32_t, std::string>& lines) {
  std::string text;
  for (const auto& [offset, line] : lines) text += std::to_string(offset) + " " + line + "\n";
  return text;
}

struct FirmwareFile {
  const char* name;
  const char* path;
};
void PrintTo(const FirmwareFile& f, std::ostream* out) { *out << f.name; }

class DwarfTypesOracleTest : public ElfFixture, public ::testing::WithParamInterface<FirmwareFile> {};

TEST_P(DwarfTypesOracleTest, TypeRecordsAreTheOraclesTypes) {
  dbinfo::set_small_pointer_size(2);
  dbinfo::set_large_pointer_size(4);
  dbinfo::set_load_file_name(GetParam().path);
  open_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  analyze_debug_entries(elf_reader());
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();

  std::map<std::uint32_t, std::string> records;
  std::set<std::string> untyped_structures;
  for (const dbinfo::debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next)
    records[t->type_number - 1000] = record_line(*t);
  const std::map<std::uint32_t, std::string> expected = OracleTypes(dump_of(GetParam().path)).lines();
  EXPECT_EQ(joined(records), joined(expected));

  // Every structure and union of the firmware is built, the union with an
  // anonymous structure member too.
  std::size_t structures = 0;
  for (const auto& [offset, line] : records) {
    if (line.rfind("S ", 0) == 0) ++structures;
    if (line == "untyped") {
      // An untyped record is accepted only where the dump does not describe a structure that can
      // be listed.
      EXPECT_NE(expected.at(offset).rfind("S ", 0), 0u);
    }
  }
  EXPECT_GE(structures, 5u);
  EXPECT_NE(joined(records).find("S kvfw_record 48 colour:"), std::string::npos);
  EXPECT_NE(joined(records).find("S Plain 8 a:"), std::string::npos);
  EXPECT_EQ(joined(records).find("S Counter"), std::string::npos) << "a class is stepped over";
  const std::string all = joined(records);
  // The needles leave out the offsets, which may differ between builds: " 4 48 3 4\n" is element
  // size 4, total 48 and lengths 3 and 4 at the end of a line.
  for (const char* line : {"N kvfw_signed_level 2 KVFW_LOW=-2 KVFW_NONE=-1 KVFW_HIGH=300",
                           "U kvfw_word 4 whole:", "U kvfw_mixed 4 raw:", " 4 48 3 4\n", " 2 5\n", " var:"})
    EXPECT_NE(all.find(line), std::string::npos) << line;
  close_elf_file();
}

INSTANTIATE_TEST_SUITE_P(Firmware, DwarfTypesOracleTest,
                         ::testing::Values(FirmwareFile{"dwarf4", KVFW_M4_ELF},
                                           FirmwareFile{"dwarf3", KVFW_M4_DWARF3_ELF},
                                           FirmwareFile{"dwarf2", KVFW_M4_DWARF2_ELF}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::elf::testing
