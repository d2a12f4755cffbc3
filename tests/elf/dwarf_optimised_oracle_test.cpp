// Firmware of several C and C++ units built at -O0, -O2 and -Os (gcc, DWARF
// 4 and 2), at -O2 with clang and lld, and for AArch64 (also with functions
// split into hot and cold parts), loaded and compared with llvm-dwarfdump,
// addr2line and nm. Each category prints its agreement
// ("opt_gcc_O2 value entries: 254 of 254 agree") before it is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dwarf_dump.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/elf/dwarf_location.h"
#include "kv/elf/elf_module.h"
#include "kvelf/fixtures.h"

namespace kv::elf::testing {
namespace {

using dbinfo::debug_symbol_record;

// One firmware image under test and the parameter of both suites. The aarch64 flag picks which nm
// and addr2line to run and whether bit 0 of a function address is a Thumb mark.
struct Build {
  std::string name;
  std::string elf;
  bool aarch64 = false;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Build;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Build& b, std::ostream* out) { *out << b.name; }

// Splits at newlines and keeps empty lines in the middle. Clipping npos to text.size() keeps a
// last line that has no newline, and a closing newline adds no empty line: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Accepts digits with or without 0x and stops at the first character that is not a hex digit. It
// throws when there is no digit at all, so callers pass only text that a pattern or a prefix check
// has matched.
std::uint32_t hex(const std::string& text) {
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

std::string basename_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One entry of llvm-dwarfdump's --debug-info text.
struct DumpEntry {
  // Offset of the entry in .debug_info. It is also the key other entries refer to it by and, with
  // 1000 added, the type number of its record in the database.
  std::uint32_t offset = 0;
  std::string tag;
  // Strings keep their quotes here, so DW_AT_name ("main") is stored as "main" with both quote
  // marks; name_of strips them.
  std::map<std::string, std::string> attributes;  // the text inside the parentheses
  struct Range {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // exclusive
    std::string operations;
  };
  // Filled from the rows printed below an attribute. It stays empty for a variable whose
  // DW_AT_location is a single expression.
  std::vector<Range> location_list;

  bool has(const std::string& attribute) const { return attributes.count(attribute) != 0; }
  // Reads the eight hex digits after 0x, so 0x0000002a "int" gives 0x2a and the name that follows
  // is ignored. A value in any other form gives nullopt, as does a missing attribute.
  std::optional<std::uint32_t> reference(const std::string& attribute) const {
    const auto found = attributes.find(attribute);
    if (found == attributes.end() || found->second.rfind("0x", 0) != 0) return std::nullopt;
    return hex(found->second.substr(2, 8));
  }
};

// The dump parsed once into entries by offset, which the tests then treat as the expected answer.
// Entries live as long as this object, so pointers and references to them must not outlive it.
class DwarfDump {
 public:
  // Reads the dump line by line with the latest entry head as state: attribute and range lines
  // belong to the entry above them, and those before the first head are dropped.
  explicit DwarfDump(const std::string& elf) {
    static const std::regex entry_head(R"(^0x([0-9a-f]{8}):\s+(DW_TAG_\w+))");
    static const std::regex attribute(R"(^\s+(DW_AT_\w+)\s+\((.*)$)");
    // A range needs a colon and an expression after the bracket, so a bare address range does not
    // match. One closing parenthesis at the end of the row is cut off; the operations are searched
    // only for operator names, so losing it does no harm.
    static const std::regex range(R"(^\s+\[0x([0-9a-f]+), 0x([0-9a-f]+)\): (.*?)\)?$)");
    DumpEntry* current = nullptr;
    for (const std::string& line :
         lines_of(command_output(std::string(KV_LLVM_DWARFDUMP) + " --debug-info " + elf))) {
      std::smatch m;
      if (std::regex_search(line, m, entry_head)) {
        // The pointer stays valid while later entries are added, because std::map never moves its
        // elements.
        current = &entries_[hex(m[1])];
        current->offset = hex(m[1]);
        current->tag = m[2];
        order_.push_back(current->offset);
      } else if (current != nullptr && std::regex_search(line, m, attribute)) {
        std::string value = m[2];
        // The parenthesis closes the attribute. A value that opens a location list has none on
        // this line, as it comes after the last range.
        if (!value.empty() && value.back() == ')') value.pop_back();
        current->attributes[m[1]] = value;
      } else if (current != nullptr && std::regex_search(line, m, range)) {
        current->location_list.push_back({hex(m[1]), hex(m[2]), m[3]});
      }
    }
  }

  const DumpEntry* at(std::uint32_t offset) const {
    const auto found = entries_.find(offset);
    return found == entries_.end() ? nullptr : &found->second;
  }
  // Visits in the order of the dump, which callers rely on: a unit comes before its contents and
  // an aggregate before its members, so a visitor can remember the latest one seen.
  template <typename Visit>
  void each(Visit visit) const {
    for (const std::uint32_t offset : order_) visit(entries_.at(offset));
  }

  // The entry a concrete instance or a definition takes its name and type from.
  const DumpEntry* origin(const DumpEntry& entry) const {
    // The abstract origin is tried first. Chains are followed one step per call, for instance from
    // a concrete instance to its abstract one and from there to the declaration in the class.
    for (const char* attribute : {"DW_AT_abstract_origin", "DW_AT_specification"})
      if (const auto offset = entry.reference(attribute)) return at(*offset);
    return nullptr;
  }
  // Walks from the entry through its origins and takes the first name, without its quotes. An
  // entry with no name anywhere on the way gives an empty string.
  std::string name_of(const DumpEntry& entry) const {
    for (const DumpEntry* e = &entry; e != nullptr; e = origin(*e)) {
      const auto found = e->attributes.find("DW_AT_name");
      if (found != e->attributes.end()) return found->second.substr(1, found->second.size() - 2);
    }
    return {};
  }
  // The nearest type on the way through the origins wins, so an entry's own type overrides that of
  // its declaration.
  std::optional<std::uint32_t> type_of(const DumpEntry& entry) const {
    for (const DumpEntry* e = &entry; e != nullptr; e = origin(*e))
      if (const auto type = e->reference("DW_AT_type")) return type;
    return std::nullopt;
  }
  // Through typedefs and qualifiers to the entry that says what the type is.
  const DumpEntry* underlying_type(std::uint32_t offset) const {
    // Gives nullptr when the chain ends without a type, as a typedef of void does. Pointers and
    // arrays are not looked through.
    const DumpEntry* type = at(offset);
    while (type != nullptr && (type->tag == "DW_TAG_typedef" || type->tag == "DW_TAG_const_type" ||
                               type->tag == "DW_TAG_volatile_type")) {
      const auto next = type->reference("DW_AT_type");
      type = next ? at(*next) : nullptr;
    }
    return type;
  }

 private:
  // Keyed by offset; order_ holds the same offsets in the sequence in which the heads were read.
  std::map<std::uint32_t, DumpEntry> entries_;
  std::vector<std::uint32_t> order_;
};

struct NmSymbol {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  // nm's letter for the section: t is code, b, d and r are zeroed, initialised and read-only data,
  // with capitals for global symbols.
  char kind = 0;
};

std::vector<NmSymbol> nm_symbols(const Build& build) {
  // Takes only rows with both an address and a size, such as "00008000 00000010 T main", so
  // symbols of no known size drop out. A demangled name that contains a space does not match
  // either.
  static const std::regex row(R"(^([0-9a-f]+) ([0-9a-f]+) ([A-Za-z]) (\S+)$)");
  std::vector<NmSymbol> symbols;
  const std::string nm = build.aarch64 ? KV_AARCH64_NM : KV_ARM_NM;
  for (const std::string& line : lines_of(command_output(nm + " -S -C " + build.elf))) {
    std::smatch m;
    if (std::regex_search(line, m, row))
      symbols.push_back({m[4], hex(m[1]), hex(m[2]), std::string(m[3])[0]});
  }
  return symbols;
}

// addr2line's file and line of each address.
std::vector<std::pair<std::string, int>> addr2line(const Build& build,
                                                   const std::vector<std::uint32_t>& addresses) {
  // All addresses go into one command, so the answers come back in the same order and callers can
  // pair them by index.
  std::string command =
      std::string(build.aarch64 ? KV_AARCH64_ADDR2LINE : KV_ARM_ADDR2LINE) + " -e " + build.elf;
  for (const std::uint32_t a : addresses)
    command += " 0x" + [&] {
      // Eight hex digits and the terminator fit in the 16 bytes, whatever the 32-bit address is.
      char text[16];
      std::snprintf(text, sizeof text, "%x", a);
      return std::string(text);
    }();
  static const std::regex row(R"(^(.*):(\d+|\?))");
  std::vector<std::pair<std::string, int>> said;
  for (const std::string& line : lines_of(command_output(command))) {
    std::smatch m;
    std::regex_search(line, m, row);
    // An unknown line, printed as ?, becomes 0, the value the line test also uses when the
    // database has no line.
    said.push_back({basename_of(m[1]), m[2] == "?" ? 0 : std::stoi(m[2])});
  }
  return said;
}

// The name in the source of what nm names (demangled): "shapes::Box::count"
// is count; a static local is "steps.0" (gcc) or "next_state.steps" (clang).
std::string source_name(std::string nm_name) {
  // The scope goes first, so that the dot is then looked for only in the last component of the
  // name.
  if (const std::size_t scope = nm_name.rfind("::"); scope != std::string::npos) nm_name.erase(0, scope + 2);
  const std::size_t dot = nm_name.rfind('.');
  if (dot == std::string::npos) return nm_name;
  const std::string after = nm_name.substr(dot + 1);
  const bool digits = std::all_of(after.begin(), after.end(), [](char c) { return std::isdigit(c) != 0; });
  return digits ? nm_name.substr(0, dot) : after;
}

// Tally of one category. It lets a test go through all its comparisons and fail once at the end
// with the figures, rather than at the first difference.
struct Agreement {
  explicit Agreement(std::string what) : category(std::move(what)) {}

  std::string category;
  std::size_t agree = 0;
  std::size_t total = 0;
  std::vector<std::string> differences;

  // Only the first 20 differences are kept for printing; agree and total go on counting, so the
  // figures stay exact.
  void count(bool agrees, const std::string& what) {
    ++total;
    if (agrees)
      ++agree;
    else if (differences.size() < 20)
      differences.push_back(what);
  }
};

// Loads the build named by the parameter and indexes its symbols, so each test body can go
// straight to the look-ups.
class OptimisedBuildOracle : public ElfFixture, public ::testing::WithParamInterface<Build> {
 protected:
  // Runs also when SetUp stopped at a failed assertion, so the file is not left open for the next
  // build.
  ~OptimisedBuildOracle() override { close_elf_file(); }

  // The order matters: the file is opened and its debug information read before symbols are
  // collected and the line, symbol and address trees built from what was read. A fatal failure
  // here keeps the test body from running.
  void SetUp() override {
    dbinfo::set_set_pc_on_load(false);
    dbinfo::set_load_file_name(GetParam().elf);
    open_elf_file();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    read_elf_debug_information();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
    rows_ = database_rows();
    symbols_ = all_symbols();
    dbinfo::build_line_tree();
    dbinfo::build_symbol_tree();
    dbinfo::build_address_tree();
  }

  // Prints the figures, then checks that all agree (and, unless told that
  // there may be none, that there was something to compare).
  void report(const Agreement& a, bool some_expected = true) {
    std::printf("%s %s: %zu of %zu agree\n", GetParam().name.c_str(), a.category.c_str(), a.agree, a.total);
    for (const std::string& d : a.differences) std::printf("  differs: %s\n", d.c_str());
    // Without this check a comparison that found nothing would pass with 0 of 0, for example after
    // a change in the dump's format that the patterns no longer match.
    if (some_expected) {
      EXPECT_GT(a.total, 0u) << a.category;
    }
    EXPECT_EQ(a.agree, a.total) << a.category;
  }

  // Returns all symbols with exactly this name, since locals and statics of different scopes may
  // share it; callers tell them apart by address, type or location.
  std::vector<debug_symbol_record*> named(const std::string& name) const {
    std::vector<debug_symbol_record*> found;
    for (debug_symbol_record* s : symbols_)
      if (s->name == name) found.push_back(s);
    return found;
  }

  bool cpp_build() const { return !GetParam().aarch64; }

  std::vector<LineRow> rows_;
  std::vector<debug_symbol_record*> symbols_;
};

bool is_data_entry(const DumpEntry& e) {
  return e.tag == "DW_TAG_variable" || e.tag == "DW_TAG_formal_parameter";
}

// Looks for the operator anywhere in the text, so one piece is enough: "DW_OP_reg0 R0, DW_OP_piece
// 0x4" counts. The GNU spellings are listed separately because the standard names are not
// substrings of them.
bool names_no_place(const std::string& operations) {
  for (const char* op :
       {"DW_OP_stack_value", "DW_OP_implicit_value", "DW_OP_entry_value", "DW_OP_GNU_entry_value",
        "DW_OP_piece", "DW_OP_implicit_pointer", "DW_OP_GNU_implicit_pointer", "DW_OP_GNU_parameter_ref"})
    if (operations.find(op) != std::string::npos) return true;
  return false;
}

// A value or a variable in pieces is never taken for an address: at a PC of
// such an entry every variable of that name whose location covers the PC
// answers false.
TEST_P(OptimisedBuildOracle, ValueEntriesAndPiecesAreNeverAddresses) {
  const DwarfDump dump(GetParam().elf);
  Agreement a("value entries");
  dump.each([&](const DumpEntry& e) {
    if (!is_data_entry(e)) return;
    const std::string name = dump.name_of(e);
    std::vector<DumpEntry::Range> ranges = e.location_list;
    const auto single = e.attributes.find("DW_AT_location");
    // Tells a single expression from a location list, whose attribute text does not begin with an
    // operator.
    const bool expression = single != e.attributes.end() && single->second.rfind("DW_OP_", 0) == 0;
    for (const DumpEntry::Range& r : ranges) {
      // An empty range covers no PC, so there is nothing to ask at its start.
      if (r.start >= r.end || !names_no_place(r.operations)) continue;
      for (const debug_symbol_record* s : named(name)) {
        std::size_t index = 0;
        // Leaves out symbols of the same name whose own list does not cover this PC, such as a
        // local of another function; they would answer false for a different reason and inflate
        // the count.
        if (!find_location_entry(index, r.start, s->location_list)) continue;
        std::uint32_t frame_base = 0, address = 0;
        std::uint8_t kind = 0;
        a.count(!resolve_symbol_location(r.start, *s, frame_base, kind, address),
                name + " at " + std::to_string(r.start) + ": " + r.operations);
      }
    }
    if (!expression || !names_no_place(single->second)) return;
    for (const debug_symbol_record* s : named(name)) {
      // Symbols with a list have been dealt with range by range above.
      if (!s->location_list.empty()) continue;
      std::uint32_t frame_base = 0, address = 0;
      std::uint8_t kind = 0;
      // A single expression has no range of its own, so the start of the symbol's scope serves as
      // the PC.
      a.count(!resolve_symbol_location(s->scope_start, *s, frame_base, kind, address),
              name + ": " + single->second);
    }
  });
  // Unoptimised code keeps every variable in its place.
  report(a, GetParam().name.find("O0") == std::string::npos);
}

// Every C function nm lists is found by name at its own address, from a PC
// inside it and from a PC in each other unit (the command path's look-up).
TEST_P(OptimisedBuildOracle, EachCFunctionIsFoundAtNmsAddressFromEveryUnit) {
  // On 32-bit ARM, bit 0 of a function symbol marks Thumb code and is not part of the address.
  // Clearing it turns 0x8001 into 0x8000; for AArch64 the mask changes nothing.
  const std::uint32_t thumb_bit = GetParam().aarch64 ? 0 : 1;
  std::vector<NmSymbol> functions;
  for (const NmSymbol& s : nm_symbols(GetParam()))
    if ((s.kind == 'T' || s.kind == 't') && s.size > 0) functions.push_back(s);
  std::vector<std::uint32_t> starts;
  // Clears the mark in the symbol itself as well as in the list. From here on functions, starts
  // and files run in parallel by index.
  for (NmSymbol& f : functions) starts.push_back(f.address &= ~thumb_bit);
  const auto files = addr2line(GetParam(), starts);
  std::map<std::string, std::uint32_t> pc_in_unit;
  // emplace keeps the first function of each file, so each unit lends one PC. Adding 2 moves past
  // the entry address while staying near the start of the function.
  for (std::size_t i = 0; i < functions.size(); ++i) pc_in_unit.emplace(files[i].first, starts[i] + 2);
  Agreement a("C functions by name");
  for (std::size_t i = 0; i < functions.size(); ++i) {
    // Only functions from .c files are looked up, though units in other languages still supply PCs
    // to look from.
    if (files[i].first.size() < 2 || files[i].first.substr(files[i].first.size() - 2) != ".c") continue;
    std::vector<std::uint32_t> pcs = {starts[i] + 2};
    for (const auto& [file, pc] : pc_in_unit)
      if (file != files[i].first) pcs.push_back(pc);
    for (const std::uint32_t pc : pcs) {
      const debug_symbol_record* s =
          dbinfo::find_debug_symbol(functions[i].name, pc, dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
      const bool agrees = s != nullptr && s->major_attribute == dbinfo::MAJOR_ATTR_FUNCTION &&
                          static_cast<std::uint32_t>(s->address) == starts[i];
      a.count(agrees, functions[i].name + " from pc " + std::to_string(pc) + " gives " +
                          (s == nullptr ? std::string("nothing") : std::to_string(s->address)));
    }
  }
  report(a);
}

// Every C++ function with code is a function symbol at its address under the
// name dwarfdump gives it (through its declaration or abstract origin).
TEST_P(OptimisedBuildOracle, CppDefinitionsAreNamedAsDwarfdumpNamesThem) {
  if (!cpp_build()) GTEST_SKIP() << "C units only";
  const DwarfDump dump(GetParam().elf);
  // Set at each compile unit and valid for the entries that follow it, up to the next unit.
  bool in_cpp_unit = false;
  Agreement a("C++ definitions named");
  dump.each([&](const DumpEntry& e) {
    if (e.tag == "DW_TAG_compile_unit") {
      const std::string name = dump.name_of(e);
      in_cpp_unit = name.size() > 4 && name.substr(name.size() - 4) == ".cpp";
    }
    // Declarations and abstract instances have no DW_AT_low_pc and are skipped; they have no code
    // of their own to find.
    if (!in_cpp_unit || e.tag != "DW_TAG_subprogram" || !e.has("DW_AT_low_pc")) return;
    const std::string name = dump.name_of(e);
    const std::uint32_t low = hex(e.attributes.at("DW_AT_low_pc").substr(2));
    const auto candidates = named(name);
    // Overloads share a name, so one candidate at the right address is enough.
    const bool agrees = std::any_of(candidates.begin(), candidates.end(), [&](const debug_symbol_record* s) {
      return s->major_attribute == dbinfo::MAJOR_ATTR_FUNCTION &&
             static_cast<std::uint32_t>(s->address) == low;
    });
    a.count(agrees, name + " at " + std::to_string(low));
  });
  report(a);
}

// A variable given through DW_AT_abstract_origin or DW_AT_specification is
// named and typed as its origin says.
TEST_P(OptimisedBuildOracle, VariablesThroughOriginsHaveTheirNameAndType) {
  const DwarfDump dump(GetParam().elf);
  Agreement a("variables through origins");
  dump.each([&](const DumpEntry& e) {
    if (!is_data_entry(e) || dump.origin(e) == nullptr || !e.has("DW_AT_location")) return;
    const std::string name = dump.name_of(e);
    const std::optional<std::uint32_t> type = dump.type_of(e);
    const auto candidates = named(name);
    // The database numbers a type by its entry offset plus 1000, so the type at 0x2a (42) must
    // appear as 1042. An entry for which no type is found counts as a difference.
    a.count(std::any_of(candidates.begin(), candidates.end(),
                        [&](const debug_symbol_record* s) { return type && s->type_number == *type + 1000; }),
            name);
  });
  report(a, false);
}

// Data objects are as big as nm says, and every byte of each finds it;
// objects of a class type are stepped over with their class and stay unsized.
TEST_P(OptimisedBuildOracle, DataObjectsAreSizedAsNmSays) {
  const DwarfDump dump(GetParam().elf);
  // Keyed by source name, so a later variable of the same name replaces an earlier one. The
  // pointers refer to entries owned by dump.
  std::map<std::string, const DumpEntry*> definitions;
  dump.each([&](const DumpEntry& e) {
    if (e.tag == "DW_TAG_variable" && e.has("DW_AT_location")) definitions[dump.name_of(e)] = &e;
  });
  Agreement sized("data objects sized");
  Agreement found("data object bytes found");
  for (const NmSymbol& object : nm_symbols(GetParam())) {
    // Keeps only data symbols in the zeroed, initialised and read-only sections.
    if (std::string("bBdDrR").find(object.kind) == std::string::npos || object.size == 0) continue;
    const std::string name = source_name(object.name);
    const auto definition = definitions.find(name);
    // Symbols without a located variable in the dump, such as those from assembly or the linker,
    // have nothing to compare and are not counted.
    if (definition == definitions.end()) continue;
    const std::optional<std::uint32_t> type = dump.type_of(*definition->second);
    const DumpEntry* underlying = type ? dump.underlying_type(*type) : nullptr;
    const bool class_typed = underlying != nullptr && underlying->tag == "DW_TAG_class_type";
    const debug_symbol_record* ours = nullptr;
    // Statics in different functions can reduce to the same source name, so the address decides
    // which symbol is meant.
    for (const debug_symbol_record* s : named(name))
      if (s->location_list.empty() && static_cast<std::uint32_t>(s->address) == object.address) ours = s;
    const dbinfo::debug_type_record* record = ours ? dbinfo::find_type_record(ours->type_number) : nullptr;
    // Stays 0 when there is no type record or it has no details, which is the result expected for
    // a class type.
    std::uint32_t size = 0;
    if (record != nullptr && record->more)
      size =
          record->type_code == dbinfo::type_code::array ? record->more->total_size : record->more->byte_size;
    sized.count(ours != nullptr && size == (class_typed ? 0 : object.size),
                name + " is " + std::to_string(size) + " bytes, nm " + std::to_string(object.size));
    if (class_typed || ours == nullptr) continue;
    // Asks for each byte and not only the first, so that an address inside an array or a structure
    // must also lead back to its symbol.
    for (std::uint32_t k = 0; k < object.size; ++k) {
      const dbinfo::debug_address_record* at = dbinfo::find_symbol_at_data_address(object.address + k);
      found.count(at != nullptr && at->symbol == ours, name + " byte " + std::to_string(k));
    }
  }
  report(sized);
  report(found);
}

// The line at an address is the one addr2line gives: the last row there.
TEST_P(OptimisedBuildOracle, TheLineAtEachAddressIsAddr2linesLine) {
  std::vector<std::uint32_t> addresses;
  for (const LineRow& row : rows_)
    if (row.line != 0 && (addresses.empty() || addresses.back() != row.address))
      addresses.push_back(row.address);
  const auto said = addr2line(GetParam(), addresses);
  // Must hold before the loop, which reads said by the index of addresses.
  ASSERT_EQ(said.size(), addresses.size());
  Agreement a("line at address");
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const dbinfo::debug_line_record* line = dbinfo::find_line_at_address(addresses[i]);
    const dbinfo::debug_file_record* file =
        line ? dbinfo::get_source_file_record(line->file_number) : nullptr;
    const std::pair<std::string, int> ours{file ? basename_of(file->name) : "", line ? line->line_number : 0};
    a.count(ours == said[i], std::to_string(addresses[i]) + ": ours " + ours.first + ":" +
                                 std::to_string(ours.second) + ", addr2line " + said[i].first + ":" +
                                 std::to_string(said[i].second));
  }
  report(a);
}

// A constant as dwarfdump prints it; a DWARF 2 member location as its
// DW_OP_plus_uconst operand.
std::uint32_t number_in(std::string text) {
  // 18 is the length of the operator with its space, so "DW_OP_plus_uconst 0x8" leaves "0x8",
  // which is read as hex; text without 0x is read as decimal.
  if (const std::size_t op = text.find("DW_OP_plus_uconst "); op != std::string::npos) text.erase(0, op + 18);
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, text.rfind("0x", 0) == 0 ? 16 : 10));
}

// The byte offset that a member location of the form DW_OP_plus_uconst n holds.
std::uint32_t plus_uconst_offset(const dbinfo::dyn_lw_array& words) {
  std::uint32_t offset = 0;
  // Word 0 is the operator. The rest is a ULEB128 number, one byte in each word, lowest seven bits
  // first: 0x80, 0x01 gives 0 + (1 << 7) = 128.
  for (std::size_t i = 1; i < words.size(); ++i) offset |= (words[i] & 0x7F) << (7 * (i - 1));
  return offset;
}

// Each bit field keeps its width and its first bit, as DW_AT_data_bit_offset
// or (DWARF 2 and 3 style) DW_AT_bit_offset from the top of its storage unit
// says. These builds are little-endian.
TEST_P(OptimisedBuildOracle, BitFieldsKeepTheirWidthAndPlace) {
  const DwarfDump dump(GetParam().elf);
  Agreement a("bit fields");
  // The latest structure or union seen in the dump; a bit field is looked up in its record.
  const DumpEntry* aggregate = nullptr;
  dump.each([&](const DumpEntry& e) {
    if (e.tag == "DW_TAG_structure_type" || e.tag == "DW_TAG_union_type") aggregate = &e;
    if (e.tag != "DW_TAG_member" || !e.has("DW_AT_bit_size") || aggregate == nullptr) return;
    const std::uint32_t width = number_in(e.attributes.at("DW_AT_bit_size"));
    std::uint32_t first_bit = 0;
    if (e.has("DW_AT_data_bit_offset")) {
      first_bit = number_in(e.attributes.at("DW_AT_data_bit_offset"));
    } else {
      const std::uint32_t unit_bytes = number_in(e.attributes.at("DW_AT_byte_size"));
      // The old form counts from the most significant bit of the storage unit, so it is turned
      // round. A 3-bit field with bit offset 5 in a 4-byte unit at byte 4 starts at 32 + 32 - 5 -
      // 3 = bit 56.
      first_bit = number_in(e.attributes.at("DW_AT_data_member_location")) * 8 + unit_bytes * 8 -
                  number_in(e.attributes.at("DW_AT_bit_offset")) - width;
    }
    const std::string name = dump.name_of(e);
    const dbinfo::debug_type_record* record = dbinfo::find_type_record(aggregate->offset + 1000);
    bool agrees = false;
    if (record != nullptr && record->more) {
      const dbinfo::debug_more_record& more = *record->more;
      // A name that is not found gives k equal to names.size(); the bounds check below then guards
      // the parallel arrays, and the field counts as a difference.
      const auto k = static_cast<std::size_t>(std::find(more.names.begin(), more.names.end(), name) -
                                              more.names.begin());
      // Compares the total bit position, so the record may divide it as it likes: byte 4 with bit
      // 24 and byte 7 with bit 0 are both bit 56.
      if (k < more.member_bit_sizes.size() && k < more.member_locations.size())
        agrees = more.member_bit_sizes[k] == width &&
                 plus_uconst_offset(more.member_locations[k]) * 8 + more.member_bit_offsets[k] == first_bit;
    }
    a.count(agrees, name + " of " + dump.name_of(*aggregate));
  });
  report(a);
}

// Every pointer to a type keeps it, 8-byte AArch64 pointers included.
TEST_P(OptimisedBuildOracle, PointersKeepTheirTargetType) {
  const DwarfDump dump(GetParam().elf);
  Agreement a("typed pointers");
  dump.each([&](const DumpEntry& e) {
    if (e.tag != "DW_TAG_pointer_type") return;
    const auto target = e.reference("DW_AT_type");
    // A pointer without a type is a void pointer and has no target to keep.
    if (!target) return;
    const dbinfo::debug_type_record* record = dbinfo::find_type_record(e.offset + 1000);
    a.count(record != nullptr && record->type_code == dbinfo::type_code::large_pointer && record->more &&
                record->more->referenced_type == *target + 1000,
            "pointer at " + std::to_string(e.offset));
  });
  report(a);
}

// Functions split into a hot and a cold part: each is a function at nm's
// address, as big as its first part, and in the address index there, also
// when its cold part lies below it.
class SplitFunctionOracle : public OptimisedBuildOracle {};

TEST_P(SplitFunctionOracle, ASplitFunctionIsFoundAtItsEntryAndIsAsBigAsItsFirstPart) {
  const DwarfDump dump(GetParam().elf);
  // Subprograms whose code is given by DW_AT_ranges alone, without a DW_AT_low_pc to take the
  // entry address from.
  std::set<std::string> listed_only;
  dump.each([&](const DumpEntry& e) {
    if (e.tag == "DW_TAG_subprogram" && e.has("DW_AT_ranges") && !e.has("DW_AT_low_pc"))
      listed_only.insert(dump.name_of(e));
  });
  // Stops with a clear message if the build has no split function, since the test would then
  // compare nothing.
  ASSERT_FALSE(listed_only.empty()) << "no subprogram of ranges alone in " << GetParam().name;
  // nm lists the cold part as a symbol of its own, name.cold, so the size under the plain name is
  // that of the first part alone.
  std::map<std::string, NmSymbol> parts;
  for (const NmSymbol& s : nm_symbols(GetParam()))
    if (s.kind == 'T' || s.kind == 't') parts[s.name] = s;
  Agreement a("functions of ranges alone");
  std::size_t cold_below = 0;
  for (const std::string& name : listed_only) {
    ASSERT_EQ(parts.count(name), 1u) << name;
    const NmSymbol& hot = parts[name];
    // Counts the layouts where the lowest address of the function is not its entry, the case in
    // which taking the minimum of the ranges would give the wrong address.
    if (parts.count(name + ".cold") != 0 && parts[name + ".cold"].address < hot.address) ++cold_below;
    const debug_symbol_record* s =
        dbinfo::find_debug_symbol(name, hot.address + 2, dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
    const dbinfo::debug_type_record* procedure =
        s == nullptr ? nullptr : dbinfo::find_type_record(s->type_number);
    const dbinfo::debug_address_record* indexed = dbinfo::find_address_record(hot.address);
    // The look-up by name and the one by address must arrive at the same symbol record, not merely
    // at equal addresses.
    const bool agrees = s != nullptr && s->major_attribute == dbinfo::MAJOR_ATTR_FUNCTION &&
                        static_cast<std::uint32_t>(s->address) == hot.address && procedure != nullptr &&
                        procedure->more->byte_size == hot.size && indexed != nullptr && indexed->symbol == s;
    a.count(agrees, name + " gives " +
                        (s == nullptr ? std::string("nothing")
                                      : std::to_string(s->address) + " of " +
                                            (procedure ? std::to_string(procedure->more->byte_size) : "?")) +
                        ", nm " + std::to_string(hot.address) + " of " + std::to_string(hot.size));
  }
  report(a);
  // Makes sure that a build meant to put cold parts first really does so; otherwise the hard case
  // would go untested unnoticed.
  if (GetParam().name.find("cold_first") != std::string::npos) {
    EXPECT_GT(cold_below, 0u) << "no cold part below its function";
  }
}

// Picks fixtures by the start of their name from a table that ends with a null name. The
// architecture too is read from the name, so an AArch64 fixture must have aarch64 in it.
std::vector<Build> builds(const std::string& prefix) {
  std::vector<Build> found;
  for (const KvElfFixture* f = kKvElfFixtures; f->name != nullptr; ++f) {
    const std::string name = f->name;
    if (name.rfind(prefix, 0) == 0)
      found.push_back({name, f->elf, name.find("aarch64") != std::string::npos});
  }
  return found;
}

// The fixture name becomes the test's suffix, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Optimised, OptimisedBuildOracle, ::testing::ValuesIn(builds("opt_")),
                         [](const auto& info) { return info.param.name; });
// Runs only the test declared for SplitFunctionOracle; deriving from the other fixture shares its
// set-up but not its TEST_P cases.
INSTANTIATE_TEST_SUITE_P(Split, SplitFunctionOracle, ::testing::ValuesIn(builds("split_")),
                         [](const auto& info) { return info.param.name; });
// With no split_ fixture in the table the suite has no parameters, which GoogleTest would
// otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SplitFunctionOracle);

}  // namespace
}  // namespace kv::elf::testing
