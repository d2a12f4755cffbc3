// MAP's listing of the debug symbols and the inactive map-file load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/command/map_listing.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/symbol_listing.h"
#include "kv/testing/shared_sandbox.h"
#include "symbol_database.h"

namespace kv::symbols::testing {
namespace {

using namespace kv::command;

constexpr std::uint32_t kInt32 = 0x300;

// The host is installed first because the listing is checked through its output. The format and
// the loaded flag are set before the tests store symbols of the one base type.
class MapListing : public ::testing::Test {
 protected:
  MapListing() {
    sandbox_.host.install();
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
    dbinfo::set_debug_info_loaded(true);
    put_base(kInt32, 6, 4);
  }

  // Strips the first character and the trailing newlines and NULs from each line of output, so the
  // rest can be compared with the text of format_symbol_line. An empty line skips substr(1), which
  // would throw.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (std::string line : sandbox_.host.output()) {
      line = line.empty() ? line : line.substr(1);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.pop_back();
      result.push_back(line);
    }
    return result;
  }

  kv::testing::SharedSandbox sandbox_;
};

TEST_F(MapListing, ListsEveryRecordInNameOrderAndKeepsTheTree) {
  dbinfo::debug_symbol_record* gamma = put_global("gamma", kInt32, 0x2008);
  dbinfo::debug_symbol_record* alpha = put_global("alpha", kInt32, 0x2000);
  // A second gamma, valid only from 0x100 to 0x1FF. It is stored after the global one but must be
  // listed before it.
  ASSERT_TRUE(dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_GLOBAL_VAR, 0, kInt32, nullptr, 0x100, 0x1FF,
                                       0x2010, {}, "gamma", nullptr));
  // Fetched before beta is stored, since the last symbol would then be beta.
  dbinfo::debug_symbol_record* local_gamma = dbinfo::get_last_debug_symbol();
  dbinfo::debug_symbol_record* beta = put_global("beta", kInt32, 0x2004);
  dbinfo::build_symbol_tree();
  sandbox_.host.clear_output();

  list_debug_symbols();

  const std::vector<std::string> expected{
      dbinfo::format_symbol_line(alpha).str(), dbinfo::format_symbol_line(beta).str(),
      dbinfo::format_symbol_line(local_gamma).str(), dbinfo::format_symbol_line(gamma).str()};
  EXPECT_EQ(texts(), expected);
  ASSERT_NE(dbinfo::get_symbol_root(), nullptr);
  // Listing must leave the tree fit for searching. The address 0x180 lies within 0x100 to 0x1FF,
  // so gamma there is the local record and not the global one.
  EXPECT_EQ(dbinfo::find_debug_symbol("beta", 0, 0), beta);
  EXPECT_EQ(dbinfo::find_debug_symbol("gamma", 0x180, 0), local_gamma);

  sandbox_.host.clear_output();
  // The walk visits the same symbols but prints nothing, and the search after it shows that the
  // tree has survived once more.
  walk_debug_symbols();
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(dbinfo::find_debug_symbol("alpha", 0, 0), alpha);
}

TEST_F(MapListing, WithoutASymbolTreeNothingIsListedOrBuilt) {
  // The record is stored but build_symbol_tree is left out, so the root stays null. Neither call
  // may build the tree on its own.
  put_global("alpha", kInt32, 0x2000);
  sandbox_.host.clear_output();
  list_debug_symbols();
  walk_debug_symbols();
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(dbinfo::get_symbol_root(), nullptr);
}

TEST_F(MapListing, LoadmapSaysItIsInactiveAndLoadsNothing) {
  sandbox_.host.clear_output();
  load_map_file("program.map");
  EXPECT_EQ(texts(), std::vector<std::string>{"Loadmap is not active in this version."});
  EXPECT_FALSE(map_symbols_present());
}

}  // namespace
}  // namespace kv::symbols::testing
