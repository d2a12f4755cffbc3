// The debug-symbol table: user symbols before the debug information, names
// of addresses, the two-per-line listing, the 16-character retry of formats
// without type records, and the source-file test behind source lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kv/command/debug_symbols.h"
#include "kv/command/map_symbols.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/gui_decl.h"
#include "kv/load/load_front_end.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "symbol_database.h"

namespace kv::symbols::testing {
namespace {

using namespace kv::command;

constexpr std::uint32_t kInt32 = 0x300;

// The host is installed before anything else so that the messages the tests compare reach
// sandbox_, where texts() picks them up. The format and the loaded flag are set here because the
// look-ups depend on both, as the test of long names shows.
class DebugSymbolTable : public ::testing::Test {
 protected:
  DebugSymbolTable() {
    sandbox_.host.install();
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
    dbinfo::set_debug_info_loaded(true);
    put_base(kInt32, 6, 4);
  }

  // Stores the variable and also enters it in the address index, which the look-ups from address
  // to name use. The assertion leaves only this helper, so a test goes on after a failure here.
  void put_indexed_global(const std::string& name, std::uint32_t address) {
    ASSERT_TRUE(dbinfo::PUT_DEBUG_ADDRESS(address, put_global(name, kInt32, address)));
  }

  // Call this after the last record is stored; the tests look names, addresses and lines up only
  // once the trees exist.
  void build_trees() {
    dbinfo::build_symbol_tree();
    dbinfo::build_address_tree();
    dbinfo::build_line_tree();
  }

  // Gives the host's output as plain lines, working on copies so that the recorded output stays as
  // it was. Each line loses its first character and any newlines or NULs at its end.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (std::string line : sandbox_.host.output()) {
      // An empty line is kept as it is, because substr(1) on an empty string throws.
      line = line.empty() ? line : line.substr(1);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.pop_back();
      result.push_back(line);
    }
    return result;
  }

  kv::testing::SharedSandbox sandbox_;
};

TEST_F(DebugSymbolTable, AnAddressWithoutSymbolShowsAsHexOfTheAddressDigits) {
  EXPECT_EQ(map_symbols().symbol_name_at_address(0x1A2B), "00001A2B");
  // The highest target address sets the number of digits: 0xFFFF needs four, so the same address
  // loses its leading zeros.
  set_highest_target_address(0xFFFF);
  EXPECT_EQ(map_symbols().symbol_name_at_address(0x1A2B), "1A2B");
}

TEST_F(DebugSymbolTable, UserSymbolsComeBeforeTheDebugInformation) {
  put_indexed_global("speed", 0x2000);
  put_indexed_global("kvfw_counter", 0x2004);
  build_trees();
  EXPECT_EQ(map_symbols().lookup_symbol_address("kvfw_counter"), 0x2004u);
  EXPECT_EQ(map_symbols().lookup_symbol_address("speed"), 0x2000u);
  // A hit in the debug information leaves its record in the current map information; the user
  // symbol below leaves a null pointer there.
  EXPECT_EQ(current_mapinfo().symbol_record->name, "speed");

  // The same name now exists twice, as 100 here and as 0x2000 in the debug information, and the
  // user's value wins. The look-up also ignores the blanks around the name.
  add_user_symbol("speed", 100);
  EXPECT_EQ(map_symbols().lookup_symbol_address(" speed "), 100u);
  EXPECT_TRUE(symbol_found());
  EXPECT_EQ(current_mapinfo().symbol_record, nullptr);
  EXPECT_EQ(find_user_symbol("speed"), 100u);

  EXPECT_EQ(map_symbols().lookup_symbol_address("nothing"), std::nullopt);
  EXPECT_FALSE(symbol_found());
  // This look-up returns a plain number, so a missing name is -1 and not an empty optional.
  EXPECT_EQ(lookup_debug_symbol_value("nothing"), -1);
}

TEST_F(DebugSymbolTable, AnAddressIsNamedByTheLastUserSymbolThenByTheAddressIndex) {
  put_indexed_global("kvfw_counter", 0x2004);
  build_trees();
  EXPECT_EQ(map_symbols().symbol_name_at_address(0x2004), "kvfw_counter");
  add_user_symbol("first", 0x2004);
  // Two user symbols may share an address. The later one names it, and both hide the debug symbol
  // found there before.
  add_user_symbol("second", 0x2004);
  EXPECT_EQ(map_symbols().symbol_name_at_address(0x2004), "second");
  add_user_symbol("  ", 0x3000);
  EXPECT_EQ(map_symbols().symbol_name_at_address(0x3000), "00003000") << "a blank name names nothing";
}

// Optimised code keeps some variables only as a value or in pieces: the
// name is not taken for an address, and the user is told why.
TEST_F(DebugSymbolTable, AVariableWithoutAPlaceIsUnavailableWithItsReason) {
  // Each variable carries a location expression that yields no single address, so the look-up has
  // nothing to return as its value.
  const std::vector<std::pair<std::string, dbinfo::dynamic_byte_array>> variables = {
      {"kept_as_value", {0x30, 0x9f}}, {"in_pieces", {0x50, 0x93, 0x04, 0x51, 0x93, 0x04}}};
  for (const auto& [name, expression] : variables) {
    auto more = std::make_unique<dbinfo::debug_more_record>();
    more->bytes = expression;
    more->address_size = 4;
    // The scope runs from 0 to 0xFFFFFFFF and so covers every PC. The look-up thus fails because
    // of the expression and not because the variable is out of scope.
    ASSERT_TRUE(dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR, 0, kInt32, std::move(more), 0,
                                         0xFFFFFFFF, 0, {}, name, nullptr));
  }
  build_trees();
  const std::vector<std::pair<std::string, std::string>> reasons = {
      {"kept_as_value", "the variable has a value here but no place in memory or a register."},
      {"in_pieces", "the variable is split into pieces in several places."}};
  for (const auto& [name, reason] : reasons) {
    SCOPED_TRACE(name);
    // Cleared for each name, so that the first line is the message of this look-up and not of the
    // one before.
    sandbox_.host.clear_output();
    EXPECT_EQ(lookup_debug_symbol_value(name), -1);
    EXPECT_FALSE(symbol_found());
    const std::vector<std::string> said = texts();
    ASSERT_FALSE(said.empty());
    // rfind with position 0 tests for a prefix. The PC that follows the dollar sign is left out of
    // the comparison; only the start and the reason at the end are fixed.
    EXPECT_EQ(said.front().rfind(name + " is not available at PC $", 0), 0u) << said.front();
    EXPECT_TRUE(said.front().ends_with(reason)) << said.front();
  }
}

TEST_F(DebugSymbolTable, UserSymbolsAreListedTwoToALine) {
  clear_user_symbols();
  list_user_symbols();
  // With no user symbols the message is expected twice, which is why the vector holds two equal
  // lines.
  EXPECT_EQ(texts(), std::vector<std::string>(2, "No symbols currently defined."));
  sandbox_.host.clear_output();
  add_user_symbol("a_very_long_symbol_name", 0x10);
  add_user_symbol("speed", 100);
  add_user_symbol("gain", 0xABCD);
  list_user_symbols();
  // The symbols appear in the reverse of the order they were added. Names are cut to 16 characters
  // and values shown as eight hex digits, so 100 becomes $00000064. An entry alone on its line
  // keeps the blank that would separate it from a second one.
  EXPECT_EQ(texts(), (std::vector<std::string>{"gain              $0000ABCD speed             $00000064",
                                               "a_very_long_symb  $00000010 "}))
      << "the host sees the long-name mark as a blank";
  clear_user_symbols();
  EXPECT_EQ(find_user_symbol("gain"), std::nullopt);
}

TEST_F(DebugSymbolTable, LongNamesAreRetriedShortOnlyForFormatsWithoutTypeRecords) {
  // The stored name is exactly 16 characters long, so the longer name looked up below equals it
  // once cut to that length.
  put_indexed_global("sixteen_chars_ok", 0x2000);
  build_trees();
  EXPECT_EQ(lookup_debug_symbol_value("sixteen_chars_ok_and_more"), -1);
  // Only the format changes here; the records and trees stay, so the different answer comes from
  // the retry with the shortened name.
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::MAP);
  EXPECT_EQ(lookup_debug_symbol_value("sixteen_chars_ok_and_more"), 0x2000);
  // Without the loaded flag even the exact name fails, although its record is still in the tree.
  dbinfo::set_debug_info_loaded(false);
  EXPECT_EQ(lookup_debug_symbol_value("sixteen_chars_ok"), -1) << "nothing loaded";
}

TEST_F(DebugSymbolTable, SourceFilesAreFoundByTheNamesTheCompilerWrote) {
  kv::testing::TempDir folder;
  const std::string absolute = folder.write_file("src/Main.c", "int main;\n");
  folder.write_file("Startup.S", "\n");
  // Relative names are resolved against this folder, so it must be set before the look-ups.
  load::set_load_folder(folder.path());
  struct Case {
    std::string stored;
    std::string found;
  };
  // A path that exists is taken as it stands and a relative one is joined to the load folder. A
  // path from another machine is tried by its last part in the load folder. A different letter
  // case, a missing file or a wildcard gives an empty string.
  const Case cases[] = {
      {absolute, absolute},
      {"src/Main.c", folder.file("src/Main.c")},
      {"/build/elsewhere/Startup.S", folder.file("Startup.S")},
      {"src/main.c", ""},
      {"src/Gone.c", ""},
      {"src/*.c", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(locate_source_file(c.stored), c.found) << c.stored;

  // Main.c lies in src and not directly in the load folder, so its last part alone is found only
  // through the added source path. Clearing first leaves that path as the only one.
  clear_source_paths();
  add_source_paths(folder.path() + "/src");
  EXPECT_EQ(locate_source_file("/gone/Main.c"), folder.file("src/Main.c"));
}

TEST_F(DebugSymbolTable, ALineCountsOnlyWhenItsFileExistsAndTheDebugSymbolsAreSelected) {
  kv::testing::TempDir folder;
  load::set_load_folder(folder.path());
  folder.write_file("main.c", "\n");
  // The line records below refer to their files by these numbers, 1 for the file that exists and 2
  // for the one that doesn't.
  load::set_source_file_name(1, "main.c");
  load::set_source_file_name(2, "missing.c");
  ASSERT_TRUE(dbinfo::PUT_DEBUG_LINE(0x100, 1, 12));
  // Larger than 16 bits on purpose: only the low 16 bits of a line number come back, so 70000 is
  // read as 4464.
  ASSERT_TRUE(dbinfo::PUT_DEBUG_LINE(0x104, 1, 70000));
  ASSERT_TRUE(dbinfo::PUT_DEBUG_LINE(0x200, 2, 5));
  build_trees();

  EXPECT_EQ(map_symbols().source_line_at_address(0x100), std::nullopt) << "not selected";
  set_debug_symbols_selected(true);
  const auto line = map_symbols().source_line_at_address(0x100);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->file, 1u);
  EXPECT_EQ(line->line, 12u);
  EXPECT_EQ(map_symbols().source_line_at_address(0x104)->line, 70000u & 0xFFFF);
  EXPECT_EQ(map_symbols().source_line_at_address(0x102), std::nullopt) << "no line starts there";
  EXPECT_EQ(map_symbols().source_line_at_address(0x200), std::nullopt) << "its file is nowhere";
  // The rejected look-up has still stored its line: the 5 belongs to address 0x200, whose file
  // can't be found.
  EXPECT_EQ(current_mapinfo().line, 5u);

  symbol_load_services().select_debug_symbols(false);
  EXPECT_EQ(map_symbols().source_line_at_address(0x100), std::nullopt);
  // With the debug symbols deselected, unloading clears the loaded flag but leaves the source file
  // names in place.
  symbol_load_services().unload_symbols();
  EXPECT_FALSE(dbinfo::get_debug_info_loaded());
  EXPECT_EQ(load::get_source_file_name(1).str(), "main.c") << "the map-symbol table's unload frees nothing";

  // The unload above cleared this flag, so it is set again before the second round, in which the
  // debug symbols are selected and unloading also drops the file names.
  dbinfo::set_debug_info_loaded(true);
  symbol_load_services().select_debug_symbols(true);
  ASSERT_TRUE(map_symbols().source_line_at_address(0x100).has_value());
  symbol_load_services().unload_symbols();
  EXPECT_EQ(map_symbols().source_line_at_address(0x100), std::nullopt);
  EXPECT_EQ(load::get_source_file_name(1).str(), "");
}

}  // namespace
}  // namespace kv::symbols::testing
