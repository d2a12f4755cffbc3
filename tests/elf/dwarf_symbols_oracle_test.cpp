// The symbols of the firmware builds (DWARF 2, 3 and 4; -O0 frame-base
// locals, -O1, -O2 location lists and registers) against gdb-multiarch:
// every function's and global's address ("info address"), and every local's
// storage class, register and frame offset ("info scope"), and the line each
// function starts on ("info line").
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "command_output.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kvelf/fixtures.h"
#include "kvfw/firmware.h"

namespace kv::elf::testing {
namespace {

using dbinfo::debug_symbol_record;

// Checks the symbols the loader makes of each firmware build against what gdb-multiarch says of
// the same ELF file. The fixture's SetUp loads the file, groups the symbol records by name and
// picks the functions and file-wide globals whose names have a single record. Each test passes
// names or code addresses to ask_gdb, which runs gdb once over a script and parses its answers
// into a GdbView. The tests then look up each answer by name or address and compare it with the
// loader's record.
struct FirmwareFile {
  std::string name;
  std::string path;
};
void PrintTo(const FirmwareFile& f, std::ostream* out) { *out << f.name; }

// What gdb says of one symbol, its text joined over its lines.
struct GdbSymbol {
  std::string name;
  std::string text;
};

// "info scope" blocks by function, "info address" texts by symbol.
struct GdbView {
  std::map<std::string, std::vector<GdbSymbol>> scopes;
  std::map<std::string, std::string> addresses;
  // The key is the address gdb prints as the line's start, not the one asked for, so an address in
  // the middle of a line is not found under itself.
  std::map<std::uint32_t, std::pair<int, std::string>> lines;  // "info line *A": line and file
};

// Puts all questions into one script, runs gdb once and reads its output line by line. The scope
// pointer is the only parser state: it names the function whose locals are being read, and is null
// outside a scope block. It stays valid while the map grows, because std::map does not move its
// elements.
GdbView ask_gdb(const std::string& elf, const std::vector<std::string>& functions,
                const std::vector<std::string>& globals, const std::vector<std::uint32_t>& code = {}) {
  // Parallel test processes each write their own script.
  const std::string script =
      ::testing::TempDir() + "/kvelf_gdb_symbols_" + std::to_string(::getpid()) + ".gdb";
  {
    // The inner block destroys the stream at its end, so the script is flushed and closed before
    // gdb opens it.
    std::ofstream out(script);
    // The answer to "info address" follows each scope answer and so ends that function's block in
    // the parser below.
    for (const std::string& f : functions) out << "info scope " << f << "\ninfo address " << f << "\n";
    for (const std::string& g : globals) out << "info address " << g << "\n";
    for (const std::uint32_t a : code) out << "info line *" << a << "\n";
  }
  static const std::regex scope_head(R"(^Scope for (\w+):)");
  static const std::regex symbol_head(R"(^Symbol (\w+) is (.*)$)");
  // The quoted name tells this answer from the unquoted "Symbol x is" of a scope block. A
  // parameter list after the name, as gdb prints for C++ functions, is matched but not captured.
  static const std::regex address_line(R"re(^Symbol "(\w+)(?:\(.*\))?" is (.*)$)re");
  // The -nx option keeps gdb's init files from changing the output, and -batch makes it exit after
  // the script.
  const std::string said = command_output("gdb-multiarch -nx -batch -x " + script + " " + elf + " 2>&1");
  std::remove(script.c_str());
  // The pattern itself contains a parenthesis followed by a quote, which would end a raw string
  // without the re delimiter.
  static const std::regex line_of(R"re(^Line (\d+) of "([^"]+)" starts at address 0x([0-9a-f]+))re");
  GdbView view;
  std::vector<GdbSymbol>* scope = nullptr;
  for (const std::string& line : lines_of(said)) {
    std::smatch m;
    if (std::regex_search(line, m, line_of)) {
      view.lines[static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16))] = {std::stoi(m[1]), m[2]};
      scope = nullptr;
    } else if (std::regex_search(line, m, scope_head)) {
      scope = &view.scopes[m[1]];
    } else if (std::regex_search(line, m, address_line)) {
      view.addresses[m[1]] = m[2];
      scope = nullptr;
    } else if (scope != nullptr && std::regex_search(line, m, symbol_head)) {
      scope->push_back({m[1], m[2]});
    } else if (scope != nullptr && !scope->empty()) {
      // This branch has to come last, as it takes whatever line no pattern matched. It joins the
      // ranges of a multi-location local into one text.
      scope->back().text += " " + line;
    }
  }
  return view;
}

// The lead goes into the regex as it stands, so it must hold no regex operators. A text without a
// match gives nullopt, which makes a comparison with an address fail instead of throwing.
std::optional<std::uint32_t> hex_after(const std::string& text, const std::string& lead) {
  const std::regex pattern(lead + R"(0x([0-9a-f]+))");
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
}

// Finds only registers named by number: "$r4" gives 4, while a name such as "$sp" gives nullopt
// and leaves the local to the caller's later branches.
std::optional<int> core_register(const std::string& text) {
  static const std::regex pattern(R"(a variable in \$r(\d+))");
  std::smatch m;
  if (!std::regex_search(text, m, pattern)) return std::nullopt;
  return std::stoi(m[1]);
}

// Decodes a signed LEB128 number: seven bits per byte, lowest first, until a byte without the top
// bit. For 0x74 the value is 116 with shift 7; bit 0x40 is set, so 128 is taken off and the result
// is -12. A start at or beyond the end gives 0.
std::int64_t sleb_of(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  std::int64_t value = 0;
  unsigned shift = 0;
  // Has the continuation bit set so that the loop reads a first byte.
  std::uint8_t byte = 0x80;
  for (std::size_t i = from; i < bytes.size() && (byte & 0x80) != 0; ++i, shift += 7) {
    byte = bytes[i];
    value |= std::int64_t{byte & 0x7F} << shift;
  }
  // Shifting by 64 or more is undefined, so the sign is extended only while bits above the value
  // remain.
  if (shift < 64 && (byte & 0x40) != 0) value |= -(std::int64_t{1} << shift);
  return value;
}

class DwarfSymbolsOracle : public ElfFixture, public ::testing::WithParamInterface<FirmwareFile> {
 protected:
  // Closing here also covers a SetUp that stopped at a failed assertion.
  ~DwarfSymbolsOracle() override { close_elf_file(); }

  void SetUp() override {
    // With this off, the end of the load reports the entry point and runs no pc command.
    dbinfo::set_set_pc_on_load(false);
    dbinfo::set_load_file_name(GetParam().path);
    open_elf_file();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    read_elf_debug_information();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    for (debug_symbol_record* s : all_symbols()) by_name_[s->name].push_back(s);
    // A function's code size is kept in its procedure type, so it is indexed here by type number
    // for local_of.
    for (const dbinfo::debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next)
      if (t->type_code == dbinfo::type_code::procedure) code_sizes_[t->type_number] = t->more->byte_size;
    for (const auto& [name, records] : by_name_) {
      // gdb is asked by bare name, so its answer could not be assigned to one of several records.
      if (records.size() != 1) continue;
      const debug_symbol_record& s = *records.front();
      // Address 0 means a function without code, and a leading digit means an inlined call named
      // by its entry's offset, a name gdb does not know.
      if (s.major_attribute == dbinfo::MAJOR_ATTR_FUNCTION && s.address != 0 && !std::isdigit(name[0]))
        functions_.push_back(name);
      const bool file_wide = s.scope_start == elf_reader().dwarf.units.front().low_pc || s.scope_start == 0;
      if (s.major_attribute == dbinfo::MAJOR_ATTR_GLOBAL_VAR && s.location_list.empty() && file_wide)
        globals_.push_back(name);
    }
  }

  // The local of that name whose scope starts in the function's code.
  const debug_symbol_record* local_of(const debug_symbol_record& function, const std::string& name) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return nullptr;
    const std::uint32_t low = static_cast<std::uint32_t>(function.address);
    const std::uint32_t size =
        code_sizes_.count(function.type_number) ? code_sizes_.at(function.type_number) : 0;
    // Takes the first record whose scope starts in the function: with code at 0x1100 of size 0x40,
    // starts from 0x1100 to 0x113F. An unknown type gives size 0 and so no match.
    for (const debug_symbol_record* s : found->second)
      if (s->major_attribute != dbinfo::MAJOR_ATTR_FUNCTION && s->scope_start >= low &&
          s->scope_start < low + size)
        return s;
    return nullptr;
  }

  std::map<std::string, std::vector<debug_symbol_record*>> by_name_;
  std::map<std::uint32_t, std::uint32_t> code_sizes_;
  std::vector<std::string> functions_;
  std::vector<std::string> globals_;
};

TEST_P(DwarfSymbolsOracle, FunctionsAndGlobalsAreWhereGdbSaysTheyAre) {
  // Empty lists would let the loops below pass without comparing anything.
  ASSERT_FALSE(functions_.empty());
  ASSERT_FALSE(globals_.empty());
  const GdbView gdb = ask_gdb(GetParam().path, functions_, globals_);
  for (const std::string& f : functions_) {
    SCOPED_TRACE(f);
    const auto said = gdb.addresses.find(f);
    ASSERT_NE(said, gdb.addresses.end());
    EXPECT_EQ(hex_after(said->second, "a function at address "),
              static_cast<std::uint32_t>(by_name_.at(f).front()->address));
  }
  for (const std::string& g : globals_) {
    SCOPED_TRACE(g);
    const auto said = gdb.addresses.find(g);
    ASSERT_NE(said, gdb.addresses.end());
    EXPECT_EQ(hex_after(said->second, "static storage at address "),
              static_cast<std::uint32_t>(by_name_.at(g).front()->address));
  }
}

TEST_P(DwarfSymbolsOracle, LocalsHaveGdbsStorageRegisterAndFrameOffset) {
  const GdbView gdb = ask_gdb(GetParam().path, functions_, {});
  // gdb prints the base's offset and the variable's own, as in "offset 16+-20". Only the second,
  // here -20, is captured, since it is the one held in the DW_OP_fbreg operand.
  static const std::regex frame_offset(R"(a variable at frame base reg \$\w+ offset \d+\+(-?\d+))");
  std::size_t compared = 0;
  for (const std::string& f : functions_) {
    const debug_symbol_record& function = *by_name_.at(f).front();
    const auto scope = gdb.scopes.find(f);
    if (scope == gdb.scopes.end()) continue;
    for (const GdbSymbol& local : scope->second) {
      SCOPED_TRACE(f + ": " + local.name + " is " + local.text);
      const debug_symbol_record* ours = local_of(function, local.name);
      // This comes before the null check because a local without a location need not have a
      // record.
      if (local.text.find("optimized out") != std::string::npos) continue;
      ASSERT_NE(ours, nullptr);
      ++compared;
      // Must be tested first: a multi-location text also contains "a variable in $rN", which
      // core_register would find.
      if (local.text.rfind("multi-location", 0) == 0) {
        // Each register range gdb names is an entry of ours from its start;
        // an empty range (start = end) covers no PC.
        static const std::regex range(R"(Range 0x([0-9a-f]+)-0x([0-9a-f]+): a variable in \$r(\d+))");
        for (std::sregex_iterator it(local.text.begin(), local.text.end(), range), end; it != end; ++it) {
          const std::uint32_t start = static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16));
          const std::uint32_t after = static_cast<std::uint32_t>(std::stoul((*it)[2], nullptr, 16));
          const std::uint32_t reg = static_cast<std::uint32_t>(std::stoul((*it)[3]));
          // scope_end is the last address of the scope, so a range starting exactly there is still
          // compared.
          if (start == after || start < ours->scope_start || start > ours->scope_end) continue;
          EXPECT_EQ(ours->major_attribute, dbinfo::MAJOR_ATTR_MIXED);
          const auto entry = std::find_if(ours->location_list.begin(), ours->location_list.end(),
                                          [&](const auto& e) { return e.range_start == start; });
          ASSERT_NE(entry, ours->location_list.end()) << std::hex << start;
          EXPECT_EQ(entry->kind, dbinfo::MAJOR_ATTR_REG_VAR);
          EXPECT_EQ(entry->register_number, reg);
        }
      } else if (const std::optional<int> reg = core_register(local.text)) {
        EXPECT_EQ(ours->major_attribute, dbinfo::MAJOR_ATTR_REG_VAR);
        // For a register variable the address field holds the register's number.
        EXPECT_EQ(ours->address, *reg);
      } else if (const std::size_t at = local.text.find("DW_OP_fbreg "); at != std::string::npos) {
        EXPECT_EQ(ours->major_attribute, dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR);
        ASSERT_NE(ours->more, nullptr);
        ASSERT_FALSE(ours->more->bytes.empty());
        // 0x91 is DW_OP_fbreg; its signed LEB128 operand starts at byte 1. The 12 below is the
        // length of "DW_OP_fbreg " in gdb's text.
        EXPECT_EQ(ours->more->bytes[0], 0x91);
        EXPECT_EQ(sleb_of(ours->more->bytes, 1), std::stoll(local.text.substr(at + 12)));
      } else if (std::smatch m; std::regex_search(local.text, m, frame_offset)) {
        // A frame base given as a list: one frame-relative entry per range.
        const std::int64_t offset = std::stoll(m[1]);
        if (ours->major_attribute == dbinfo::MAJOR_ATTR_MIXED) {
          ASSERT_FALSE(ours->location_list.empty());
          // Only the frame base changes from range to range, so each entry must carry the same
          // offset.
          for (const auto& entry : ours->location_list) {
            EXPECT_EQ(entry.kind, dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR);
            ASSERT_FALSE(entry.location_expression.empty());
            EXPECT_EQ(entry.location_expression[0], 0x91);
            EXPECT_EQ(sleb_of(entry.location_expression, 1), offset);
          }
        } else {
          EXPECT_EQ(ours->major_attribute, dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR);
          ASSERT_NE(ours->more, nullptr);
          EXPECT_EQ(sleb_of(ours->more->bytes, 1), offset);
        }
      } else if (const std::optional<std::uint32_t> address =
                     hex_after(local.text, "static storage at address ")) {
        EXPECT_EQ(static_cast<std::uint32_t>(ours->address), *address);
      } else {
        // A text of no known kind is taken out of the count again, so the final check proves that
        // at least one local was really compared.
        --compared;
      }
    }
  }
  EXPECT_GT(compared, 0u);
}

// Reduces both sides to the file name, so differing directories do not matter.
std::string basename_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Where several rows share the function's address, gdb names one of them.
TEST_P(DwarfSymbolsOracle, EachFunctionStartsOnGdbsLine) {
  // A multimap, because one address can have rows for several lines.
  std::multimap<std::uint32_t, std::pair<int, std::string>> rows;
  for (const dbinfo::debug_line_record* l = dbinfo::get_line_list_head(); l != nullptr; l = l->higher)
    rows.insert(
        {l->address, {l->line_number, basename_of(dbinfo::get_source_file_record(l->file_number)->name)}});
  std::vector<std::uint32_t> starts;
  for (const std::string& f : functions_)
    starts.push_back(static_cast<std::uint32_t>(by_name_.at(f).front()->address));
  const GdbView gdb = ask_gdb(GetParam().path, {}, {}, starts);
  for (const std::uint32_t start : starts) {
    SCOPED_TRACE(start);
    const auto said = gdb.lines.find(start);
    ASSERT_NE(said, gdb.lines.end());
    const std::pair<int, std::string> expected{said->second.first, basename_of(said->second.second)};
    // An address without rows gives an empty range, for which any_of is false and the test fails.
    const auto [first, last] = rows.equal_range(start);
    EXPECT_TRUE(std::any_of(first, last, [&](const auto& row) { return row.second == expected; }))
        << "gdb: line " << expected.first << " of " << expected.second;
  }
}

std::vector<FirmwareFile> firmware_files() {
  std::vector<FirmwareFile> files = {
      {"dwarf4_O1", KVFW_M4_ELF}, {"dwarf3_O1", KVFW_M4_DWARF3_ELF}, {"dwarf2_O1", KVFW_M4_DWARF2_ELF}};
  // The table ends at a null name. The names chosen here also become test names, which may hold
  // only letters, digits and underscores.
  for (const KvElfFixture* f = kKvElfFixtures; f->name != nullptr; ++f) {
    const std::string name = f->name;
    if (name == "kvfw_m4_o2" || name == "kvfw_m4_o0" || name == "kvfw_m4_o0_dwarf2" ||
        name == "kvfw_m4_o2_dwarf3")
      files.push_back({name, f->elf});
  }
  return files;
}

INSTANTIATE_TEST_SUITE_P(Firmware, DwarfSymbolsOracle, ::testing::ValuesIn(firmware_files()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::elf::testing
