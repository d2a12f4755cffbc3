// The source view's look-ups on a hand-made ELF/DWARF database: the variable,
// member and element at a data address, functions by name and scope, sizes
// and return types.
#include <gtest/gtest.h>

#include <string>

#include "kv/command/source_view_lookups.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/testing/shared_sandbox.h"
#include "symbol_database.h"

namespace kv::symbols::testing {
namespace {

using namespace kv::command;
namespace tc = dbinfo::type_code;

constexpr std::uint32_t kInt16 = 0x300, kInt32 = 0x301, kPoint = 0x302, kPoints = 0x303, kGrid = 0x304,
                        kPadded = 0x305, kCounted = 0x306, kBig = 0x307, kMakesPoint = 0x308,
                        kMakesBig = 0x309, kMakesInt = 0x30A, kShapes = 0x30B, kShape = 0x30C, kRows = 0x30D;

// Every function type gets the same name because the tests tell them apart by number. The return
// type is the part get_function_return_info is checked on.
void put_function_type(std::uint32_t number, std::uint32_t returned) {
  dbinfo::debug_more_record more;
  more.return_type = returned;
  more.byte_size = 0x40;
  ASSERT_TRUE(dbinfo::PUT_DEBUG_TYPE_EXTENDED("f", number, tc::procedure, more));
}

// Stores a symbol and returns its record. The default scope covers all addresses. A failed store
// is reported with EXPECT, as a fatal assertion can't be used in a function that returns a value.
dbinfo::debug_symbol_record* put_symbol(const std::string& name, std::uint8_t kind, std::uint32_t type,
                                        std::uint32_t address, std::uint32_t scope_start = 0,
                                        std::uint32_t scope_end = 0xFFFFFFFF) {
  EXPECT_TRUE(dbinfo::PUT_DEBUG_SYMBOL(kind, 0, type, nullptr, scope_start, scope_end,
                                       static_cast<std::int32_t>(address), {}, name, nullptr));
  return dbinfo::get_last_debug_symbol();
}

// The sandbox exists before the constructor fills the database. The types come first, then the
// symbols that refer to them, and the trees last, once all the records are there.
class SourceView : public ::testing::Test {
 protected:
  SourceView() {
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
    put_base(kInt16, 4, 2);
    put_base(kInt32, 6, 4);
    put_aggregate(kPoint, tc::structure, 4, {{"x", kInt16, 0}, {"y", kInt16, 2}});
    put_array(kPoints, kPoint, 4, {3});
    put_array(kGrid, kInt16, 2, {3, 4});
    // a fills bytes 0 and 1 and b starts at 4, so bytes 2 and 3 are padding that belongs to no
    // member.
    put_aggregate(kPadded, tc::structure, 8, {{"a", kInt16, 0}, {"b", kInt32, 4}});
    // The bound is the variable n and the stored count is 0, so the type has no size of its own.
    put_array(kCounted, kInt32, 4, {0}, {"n"});
    put_array(kRows, kInt16, 2, {3, 4}, {"", "m"});  // the stored 4 is no bound to count on
    put_aggregate(kBig, tc::structure, 12, {{"a", kInt32, 0}, {"b", kInt32, 4}, {"c", kInt32, 8}});
    // corners takes 3 * 4 = 12 bytes from offset 4, and grid 3 * 4 * 2 = 24 bytes from offset 16,
    // which gives the size of 40 that the array of shapes steps by.
    put_aggregate(kShape, tc::structure, 40,
                  {{"id", kInt32, 0}, {"corners", kPoints, 4}, {"grid", kGrid, 16}});
    put_array(kShapes, kShape, 40, {2});
    put_function_type(kMakesPoint, kPoint);
    put_function_type(kMakesBig, kBig);
    put_function_type(kMakesInt, kInt32);

    index(put_symbol("table", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kPoints, 0x2000));
    index(put_symbol("grid", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kGrid, 0x3000));
    index(put_symbol("padded", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kPadded, 0x3100));
    index(put_symbol("counted", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kCounted, 0x3200));
    index(put_symbol("rows", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kRows, 0x3300));
    index(put_symbol("shapes", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kShapes, 0x4000));
    // From here on the symbols are not entered in the address index, so a search by address
    // reaches them only by walking the symbol tree.
    put_symbol("make_point", dbinfo::MAJOR_ATTR_FUNCTION, kMakesPoint, 0x400);
    put_symbol("make_big", dbinfo::MAJOR_ATTR_FUNCTION, kMakesBig, 0x440);
    put_symbol("in_r3", dbinfo::MAJOR_ATTR_REG_VAR, kInt16, 3);
    // The scopes below are placed relative to the current PC and start 0x100 above it, so the PC
    // is outside them whatever its value is.
    const std::uint32_t pc = dbinfo::read_debug_pc();
    put_symbol("far_local", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kInt32, 0x5000, pc + 0x100, pc + 0x200);
    put_symbol("far_function", dbinfo::MAJOR_ATTR_FUNCTION, kMakesInt, 0x5100, pc + 0x100, pc + 0x200);
    dbinfo::build_symbol_tree();
    dbinfo::build_address_tree();
  }

  // A void helper, because the fatal assertion can't stand in the constructor itself. The symbol's
  // signed address is converted to the unsigned key of the index.
  static void index(dbinfo::debug_symbol_record* symbol) {
    ASSERT_TRUE(dbinfo::PUT_DEBUG_ADDRESS(static_cast<std::uint32_t>(symbol->address), symbol));
  }

  kv::testing::SharedSandbox sandbox_;
};

TEST_F(SourceView, AnAddressIsNamedByItsVariableMemberAndElement) {
  const struct {
    std::uint32_t address;
    const char* name;
    std::uint32_t type;
  } cases[] = {
      {0x2000, "table[0].x", kInt16},
      {0x200A, "table[2].y", kInt16},
      {0x2009, "table[2].x", kInt16},
      {0x3000 + 22, "grid[2][3]", kInt16},
      {0x3100 + 5, "padded.b", kInt32},
      {0x3100 + 2, "padded", kPadded},
      {0x4000 + 40 + 8, "shapes[1].corners[1].x", kInt16},
      {0x4000 + 16 + 14, "shapes[0].grid[1][3]", kInt16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = find_static_variable_at_address(c.address);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, c.name);
    EXPECT_EQ(found->type->type_number, c.type);
    // The same address goes through the walk of the symbol tree, which must give the same name as
    // the search in the address index.
    const auto walked = find_variable_at_address(c.address, 0, 0);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(walked->name, c.name);
  }
  EXPECT_EQ(find_static_variable_at_address(0x3200)->name, "counted")
      << "a variable bound is not named further";
  // The walk needs a size to tell whether an address lies inside a variable, and a size of 0
  // covers no address, not even the first.
  EXPECT_FALSE(find_variable_at_address(0x3200, 0, 0).has_value()) << "its size is 0";
  // Byte 14 would be [1][3] if the stored 4 counted as the row length. Both searches stop at the
  // variable and its array type instead.
  for (const auto& rows :
       {find_static_variable_at_address(0x3300 + 14), find_variable_at_address(0x3300 + 14, 0, 0)}) {
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->name, "rows") << "a variable-bound dimension is not named";
    EXPECT_EQ(rows->type->type_number, kRows);
  }
  EXPECT_FALSE(find_static_variable_at_address(0x2100).has_value());
  EXPECT_FALSE(find_variable_at_address(0x2100, 0, 0).has_value());
}

// The step functions take base, type and name by reference and move them one level inwards on
// success. On failure all three must be unchanged, so that a caller can go on with the last level
// that was found.
TEST_F(SourceView, AFailedStepLeavesTheCallersVariablesAlone) {
  dbinfo::debug_type_record* type = dbinfo::find_type_record(kPadded);
  std::uint32_t base = 0x3100;
  std::string name = "padded";
  const dbinfo::debug_symbol_record symbol;
  EXPECT_FALSE(structure_member_path(0x3102, base, symbol, type, name)) << "padding";
  // The structure is 8 bytes long, so 0x3100 + 8 is the first address that no longer belongs to
  // it.
  EXPECT_FALSE(structure_member_path(0x3108, base, symbol, type, name)) << "past the end";
  EXPECT_FALSE(array_element_path(0x3102, base, type, name)) << "not an array";
  EXPECT_EQ(name, "padded");
  EXPECT_EQ(base, 0x3100u);
  EXPECT_EQ(type->type_number, kPadded);

  type = dbinfo::find_type_record(kRows);
  base = 0x3300;
  name = "rows";
  EXPECT_FALSE(array_element_path(0x3306, base, type, name)) << "a variable-bound dimension";
  EXPECT_EQ(name, "rows");
  EXPECT_EQ(base, 0x3300u);
  EXPECT_EQ(type->type_number, kRows);
}

TEST_F(SourceView, SelectFlagsAndScopesChooseTheSymbols) {
  EXPECT_FALSE(find_variable_at_address(0x5000, 0, 0).has_value()) << "the PC is outside its scope";
  EXPECT_FALSE(find_variable_at_address(0x5100, kSelectFunctions, 0).has_value());
  // The same address fails without this flag, because the PC is outside the function's scope; the
  // flag lifts that condition for functions.
  const auto function = find_variable_at_address(0x5100, kSelectFunctions, kScopeAnyFunction);
  ASSERT_TRUE(function.has_value());
  EXPECT_EQ(function->name, "far_function");
  // A selection of functions or of register variables leaves out the plain variable table,
  // although its address matches.
  EXPECT_FALSE(find_variable_at_address(0x2000, kSelectFunctions, 0).has_value());
  EXPECT_FALSE(find_variable_at_address(0x2000, kSelectRegisterVariables, 0).has_value());

  // With this flag the first argument is a register number and not a memory address. The result
  // carries the symbol but an empty name. Without the flag, 3 is an ordinary address at which
  // nothing lies.
  const auto in_register = find_variable_at_address(3, kSelectRegisterLookup, 0);
  ASSERT_TRUE(in_register.has_value());
  EXPECT_EQ(in_register->symbol->name, "in_r3");
  EXPECT_EQ(in_register->name, "");
  EXPECT_FALSE(find_variable_at_address(3, 0, 0).has_value());
  EXPECT_NE(dbinfo::get_symbol_root(), nullptr) << "the walk builds the tree again";
}

TEST_F(SourceView, FunctionsAreFoundWithTheirReturnTypes) {
  const auto function = find_function_symbol("make_point", dbinfo::SCOPE_NORMAL);
  ASSERT_TRUE(function.has_value());
  EXPECT_EQ(function->address, 0x400u);
  // table exists, but as a variable, so the search for functions passes over it.
  EXPECT_FALSE(find_function_symbol("table", dbinfo::SCOPE_NORMAL).has_value());

  // The blanks around the name are ignored. The 4-byte structure comes back in a register, while
  // for the 12-byte one below the register holds the address of the value.
  const auto small = get_function_return_info(" make_point ");
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->type->type_number, kPoint);
  EXPECT_EQ(small->size, 4u);
  EXPECT_EQ(small->location, dbinfo::func_return_value_info_enum::VALUE_IN_REG);
  const auto big = get_function_return_info("make_big");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->size, 12u);
  EXPECT_EQ(big->location, dbinfo::func_return_value_info_enum::REG_HOLDS_ADDRESS_OF_VALUE);
  EXPECT_FALSE(get_function_return_info("table").has_value());
  // All dimensions count towards the size: 3 * 4 elements of 2 bytes are 24.
  EXPECT_EQ(get_type_byte_size(*dbinfo::find_type_record(kGrid)), 24u);
}

TEST_F(SourceView, OtherFormatsAnswerNothing) {
  // The records and trees from the constructor are still in place, so the empty answers come from
  // the format alone.
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::IEEE695);
  EXPECT_FALSE(find_static_variable_at_address(0x2000).has_value());
  EXPECT_FALSE(find_variable_at_address(0x2000, 0, 0).has_value());
  EXPECT_FALSE(find_function_symbol("make_point", dbinfo::SCOPE_NORMAL).has_value());
  EXPECT_FALSE(get_function_return_info("make_point").has_value());
}

}  // namespace
}  // namespace kv::symbols::testing
