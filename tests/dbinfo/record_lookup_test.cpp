// The look-ups of the search trees: lines and the address index by address,
// lines by file and line, symbols by data address, by name and scope, extra
// information, type records, and the clearing of everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kv/current_core.h"
#include "kv/dbinfo/dwarf_form_class.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

// Both numbers lie below 0x400, where array_type begins, so a generated array type cannot take the
// number of one of these two.
constexpr std::uint32_t kCharType = 0x300;
constexpr std::uint32_t kWordType = 0x301;

// The type is named after its number in decimal, so 0x300 becomes "t768". The function returns
// void because ASSERT_TRUE needs that; a failed assertion leaves only this helper, and the calling
// test goes on.
void put_type(std::uint32_t number, std::uint32_t code, std::uint32_t byte_size, std::uint32_t total_size = 0,
              std::uint32_t referenced = 0) {
  debug_more_record values;
  values.byte_size = byte_size;
  values.total_size = total_size;
  values.referenced_type = referenced;
  ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("t" + std::to_string(number), number, code, values));
}

// A 16-byte array type, numbered from 0x400 by its size.
std::uint32_t array_type(std::uint32_t total_size) {
  const std::uint32_t number = 0x400 + total_size;
  // The number follows from the size alone, 16 giving 0x410, so a second request for the same size
  // finds the record of the first and adds no duplicate. The element size is 1, and total_size
  // carries the storage that the data-address search measures.
  if (find_type_record(number) == nullptr) put_type(number, type_code::array, 1, total_size);
  return number;
}

// The default scope is the whole 32-bit range, so a test that does not care about scopes gets a
// symbol visible everywhere. The address is stored signed, so 0x80000000 becomes a negative number
// with the same bits. EXPECT_TRUE is used because a function that returns a value cannot hold an
// ASSERT.
debug_symbol_record* put_symbol(const std::string& name, std::uint8_t attribute, std::uint32_t type,
                                std::uint32_t address, std::uint32_t scope_start = 0,
                                std::uint32_t scope_end = 0xFFFFFFFF, std::uint8_t minor = 0) {
  EXPECT_TRUE(PUT_DEBUG_SYMBOL(attribute, minor, type, nullptr, scope_start, scope_end,
                               static_cast<std::int32_t>(address), {}, name, nullptr));
  // The put itself reports only success, so the record is fetched right after it, before another
  // put can become the last one.
  return get_last_debug_symbol();
}

// Putting a symbol does not index it here; this second step does. The cast back to unsigned undoes
// the one in put_symbol, so the entry for a symbol at 0xFFFFFFF0 sorts at the high end and not
// below zero.
void index_symbol(debug_symbol_record* symbol) {
  ASSERT_TRUE(PUT_DEBUG_ADDRESS(static_cast<std::uint32_t>(symbol->address), symbol));
}

// Call this after the last put of a test: the look-ups by address work on trees, and putting a
// further record turns the tree of its kind back into a list. The three kinds are built
// independently of each other.
void build_trees() {
  build_line_tree();
  build_symbol_tree();
  build_address_tree();
}

// The sandbox is a member, so it exists before the constructor body stores the format and the two
// types. GoogleTest makes a new fixture for each test, so a format changed in one test is set back
// to ELFDWARF for the next.
class Lookups : public ::testing::Test {
 protected:
  Lookups() {
    set_debug_file_format(debug_file_format::ELFDWARF);
    put_type(kCharType, 3, 1);
    put_type(kWordType, 7, 4);
  }
  kv::testing::SharedSandbox sandbox;
};

// The stored addresses include both neighbours of the sign bit and both ends of the range. A
// search that compared them as signed numbers would put 0x80000000 before 0 and take wrong turns
// in a tree ordered unsigned.
TEST_F(Lookups, LinesAndIndexEntriesAreFoundByTheirExactAddressAcrossTheSignBit) {
  const std::vector<std::uint32_t> addresses = {0, 0x100, 0x7FFFFFFF, 0x80000000, 0x80000004, 0xFFFFFFFF};
  for (std::uint32_t a : addresses) {
    ASSERT_TRUE(PUT_DEBUG_LINE(a, 1, static_cast<std::int32_t>(a & 0xFFFF)));
    index_symbol(put_symbol("s" + std::to_string(a), MAJOR_ATTR_GLOBAL_VAR, kWordType, a));
  }
  EXPECT_EQ(find_line_at_address(0x100), nullptr) << "list form: no tree, nothing found";
  build_trees();
  for (std::uint32_t a : addresses) {
    const debug_line_record* line = find_line_at_address(a);
    ASSERT_NE(line, nullptr) << std::hex << a;
    EXPECT_EQ(line->address, a);
    const debug_address_record* entry = find_address_record(a);
    ASSERT_NE(entry, nullptr) << std::hex << a;
    EXPECT_EQ(entry->symbol->name, "s" + std::to_string(a));
  }
  // Each probe is one away from a stored address, such as 1 beside 0 and 0x80000001 beside
  // 0x80000000. Finding nothing shows that neither look-up falls back to the nearest record.
  for (std::uint32_t a : {1u, 0x7FFFFFFEu, 0x80000001u, 0xFFFFFFFEu}) {
    EXPECT_EQ(find_line_at_address(a), nullptr) << std::hex << a;
    EXPECT_EQ(find_address_record(a), nullptr) << std::hex << a;
  }
}

// Optimised code gives several rows at one address; the last one added says
// where the code there comes from, whichever way the tree holds them.
TEST_F(Lookups, TheLineAtAnAddressIsTheLastRowAddedThere) {
  // Sixteen rows from 0x100 to 0x13C, each with a line number equal to its address, give the tree
  // some depth and serve as the earlier rows that later ones must beat.
  for (std::uint32_t a = 0x100; a < 0x140; a += 4)
    ASSERT_TRUE(PUT_DEBUG_LINE(a, 1, static_cast<std::int32_t>(a)));
  for (std::int32_t line = 1; line <= 7; ++line) ASSERT_TRUE(PUT_DEBUG_LINE(0x120, 2, line));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x104, 3, 40));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x13C, 3, 50));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x104, 3, 41));
  build_trees();
  // The entries for 0x100 and 0x108 are controls: they have a single row, which the crowded
  // addresses around them must not disturb.
  const std::map<std::uint32_t, std::pair<std::uint32_t, std::int32_t>> expected = {
      {0x100, {1, 0x100}}, {0x104, {3, 41}}, {0x120, {2, 7}}, {0x13C, {3, 50}}, {0x108, {1, 0x108}}};
  for (const auto& [address, row] : expected) {
    const debug_line_record* line = find_line_at_address(address);
    ASSERT_NE(line, nullptr) << std::hex << address;
    EXPECT_EQ(std::make_pair(line->file_number, line->line_number), row) << std::hex << address;
  }
}

TEST_F(Lookups, ALineOfAFileIsFoundAtItsLowestAddress) {
  ASSERT_TRUE(PUT_DEBUG_LINE(0x208, 2, 10));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x100, 1, 10));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x204, 2, 10));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x300, 2, 10));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x200, 2, 11));
  build_line_tree();
  ASSERT_NE(find_line_record(2, 10), nullptr);
  EXPECT_EQ(find_line_record(2, 10)->address, 0x204u);
  EXPECT_EQ(find_line_record(1, 10)->address, 0x100u);
  EXPECT_EQ(find_line_record(2, 12), nullptr);
  EXPECT_EQ(find_line_record(3, 10), nullptr);
}

// A hit needs the address to lie within the size of the symbol's type, counted from its start.
// With 16 bytes at 0x2000, 0x200F still belongs to "array", while 0x2010 is the first byte of
// "word".
TEST_F(Lookups, ADataAddressFindsTheSymbolWhoseStorageHoldsIt) {
  index_symbol(put_symbol("array", MAJOR_ATTR_GLOBAL_VAR, array_type(16), 0x2000));
  index_symbol(put_symbol("word", MAJOR_ATTR_GLOBAL_VAR, kWordType, 0x2010));
  index_symbol(put_symbol("r5", MAJOR_ATTR_REG_VAR, kWordType, 5));
  // The address of a register variable does not count as data storage. This one is given 0x100
  // bytes so that, if it were counted, it would claim 0x2020 to 0x211F and answer for 0x2040 and
  // 0x2101, where nothing may be found.
  index_symbol(put_symbol("r0x2020", MAJOR_ATTR_REG_VAR, array_type(0x100), 0x2020));
  // No type 0x999 exists, so the symbol has no known size and is found at its start alone: 0x2100
  // hits, 0x2101 does not. The function "code", put with type 0, behaves the same way.
  index_symbol(put_symbol("untyped", MAJOR_ATTR_GLOBAL_VAR, 0x999, 0x2100));
  index_symbol(put_symbol("high", MAJOR_ATTR_GLOBAL_VAR, array_type(0x20), 0x80000000));
  // The start plus the size, 0xFFFFFFF0 + 0x10, wraps to 0. A test of the form address < end would
  // therefore reject the whole object; the distance from the start, at most 15, has to be compared
  // with the size.
  index_symbol(put_symbol("top", MAJOR_ATTR_GLOBAL_VAR, array_type(0x10), 0xFFFFFFF0));
  index_symbol(put_symbol("code", MAJOR_ATTR_FUNCTION, 0, 0x1000));
  build_trees();
  struct Case {
    std::uint32_t address;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {0x2000, "array"},    {0x2008, "array"},     {0x200F, "array"},     {0x2010, "word"},
      {0x2013, "word"},     {0x2014, nullptr},     {0x2020, nullptr},     {0x2040, nullptr},
      {5, nullptr},         {6, nullptr},          {0x2100, "untyped"},   {0x2101, nullptr},
      {0x1000, "code"},     {0x1001, nullptr},     {0x7FFFFFFF, nullptr}, {0x80000000, "high"},
      {0x8000001F, "high"}, {0x80000020, nullptr}, {0xFFFFFFF0, "top"},   {0xFFFFFFFF, "top"},
  };
  for (const Case& c : cases) {
    const debug_address_record* found = find_symbol_at_data_address(c.address);
    if (c.expected == nullptr) {
      // The streamed message is evaluated only when the expectation fails, that is, when found is
      // not null, so reading its symbol here is sound.
      EXPECT_EQ(found, nullptr) << std::hex << c.address << " gave " << found->symbol->name;
    } else {
      ASSERT_NE(found, nullptr) << std::hex << c.address;
      EXPECT_EQ(found->symbol->name, c.expected) << std::hex << c.address;
    }
  }
  // The trees stay as built and only the format changes, so the address that found "array" above
  // now finds nothing.
  set_debug_file_format(debug_file_format::IEEE695);
  EXPECT_EQ(find_symbol_at_data_address(0x2008), nullptr) << "only ELF/DWARF symbols have a storage size";
}

// Objects of random sizes with gaps between them, one in ten without a
// type (a size 0 for the search), and every address around them: an address
// inside a typed object finds that object, the start of an untyped one finds
// that one, every other address none.
TEST_F(Lookups, ADataAddressSearchAgreesWithAPlainScan) {
  // The fixed seed makes a failure repeatable on the same standard library.
  std::mt19937 random(33);
  struct Object {
    std::uint32_t size;  // 0: untyped
    std::string name;
  };
  std::map<std::uint32_t, Object> objects;  // by start
  std::uint32_t at = 0x20000000;
  for (int i = 0; i < 1500; ++i) {
    // A gap may be 0, which puts two objects edge to edge. The size drawn next is at least 1, so
    // no two objects share a start and no map entry is overwritten.
    at += std::uniform_int_distribution<std::uint32_t>(0, 24)(random);
    const std::uint32_t size = std::uniform_int_distribution<std::uint32_t>(1, 40)(random);
    // An untyped object is recorded with size 0, but the position still moves on by the drawn
    // size. The bytes behind its start thus become a hole in which the search must find nothing.
    objects[at] = {i % 10 == 0 ? 0 : size, "v" + std::to_string(i)};
    at += size;
  }
  std::vector<std::uint32_t> starts;
  for (const auto& [start, object] : objects) starts.push_back(start);
  // The records arrive in random order, so the search cannot profit from puts that were already
  // sorted.
  std::shuffle(starts.begin(), starts.end(), random);
  for (std::uint32_t start : starts) {
    const Object& o = objects[start];
    index_symbol(put_symbol(o.name, MAJOR_ATTR_GLOBAL_VAR, o.size == 0 ? 0 : array_type(o.size), start));
  }
  build_trees();
  // The range starts 16 bytes before the lowest possible object and ends 16 after the last one, so
  // misses on both outer sides are covered too.
  for (std::uint32_t a = 0x1FFFFFF0; a < at + 16; ++a) {
    std::optional<std::string> expected;
    // upper_bound gives the first object starting above the address, so the one before it is the
    // only candidate, as the objects do not overlap. If there is none before it, the address lies
    // below them all.
    auto after = objects.upper_bound(a);
    if (after != objects.begin()) {
      const auto& [start, object] = *std::prev(after);
      // The equality test is what lets an object of size 0 match its own start; the distance test
      // can never hold for it.
      if (a == start || a - start < object.size) expected = object.name;
    }
    const debug_address_record* found = find_symbol_at_data_address(a);
    ASSERT_EQ(found != nullptr, expected.has_value()) << std::hex << a;
    if (found != nullptr) {
      ASSERT_EQ(found->symbol->name, *expected) << std::hex << a;
    }
  }
}

TEST_F(Lookups, ANameFindsItsInnermostScopeFirst) {
  // The outer "i" is put before the inner one, so returning address 4 at 0x108 depends on the
  // scope sizes and not on arrival. At 0x180 only the outer scope, up to 0x1FF, still holds, and
  // address 8 is returned.
  put_symbol("i", MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR, kWordType, 8, 0x100, 0x1FF);
  put_symbol("i", MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR, kWordType, 4, 0x100, 0x10F);
  put_symbol("g", MAJOR_ATTR_GLOBAL_VAR, kWordType, 0x2000, 0x400, 0x4FF);
  put_symbol("f", MAJOR_ATTR_FUNCTION, kWordType, 0x500, 0x500, 0x5FF);
  // Two register variables with equal scopes differ only in their minor attribute. In the cases
  // below at 0x100, inside both scopes, the non-local one is found in an ELF load and the local
  // one is not.
  put_symbol("r", MAJOR_ATTR_REG_VAR, kWordType, 4, 0x600, 0x6FF,
             minor_attribute_bit(MINOR_ATTR_REG_NON_LOCAL));
  put_symbol("l", MAJOR_ATTR_REG_VAR, kWordType, 4, 0x600, 0x6FF, minor_attribute_bit(MINOR_ATTR_REG_LOCAL));
  // The name is stored with a trailing blank. The cases look it up without one and with blanks and
  // a tab around it, so outer white space must not matter on either side, whereas upper and lower
  // case must.
  put_symbol("blank ", MAJOR_ATTR_GLOBAL_VAR, kWordType, 0x3000);
  build_trees();

  struct Case {
    debug_file_format format;
    const char* name;
    std::uint32_t pc;
    std::uint8_t style;
    std::int32_t address;  // -1: none
    // The flag is not the same as finding nothing: "f" is found at 0x500 with the flag set, while
    // "unknown" finds nothing with it clear. It tells that the name exists but no symbol of it is
    // in scope.
    bool out_of_scope;
  };
  const auto elf = debug_file_format::ELFDWARF;
  // At 0x300 neither "g" nor "f" is in scope. "g" is still found for ELFDWARF and IEEE695 but not
  // for MAP. "f" needs the relaxed style as well as the right format: ELFDWARF and IMAGECRAFT find
  // it, IEEE695 does not.
  const Case cases[] = {
      {elf, "i", 0x108, SCOPE_NORMAL, 4, false},
      {elf, "i", 0x180, SCOPE_NORMAL, 8, false},
      {elf, "i", 0x300, SCOPE_NORMAL, -1, true},
      {elf, "i", 0x300, SCOPE_RELAX_FOR_SUBROUTINE, -1, true},
      {elf, "g", 0x300, SCOPE_NORMAL, 0x2000, false},
      {debug_file_format::IEEE695, "g", 0x300, SCOPE_NORMAL, 0x2000, false},
      {debug_file_format::MAP, "g", 0x300, SCOPE_NORMAL, -1, true},
      {elf, "f", 0x300, SCOPE_RELAX_FOR_SUBROUTINE, 0x500, true},
      {debug_file_format::IMAGECRAFT, "f", 0x300, SCOPE_RELAX_FOR_SUBROUTINE, 0x500, true},
      {debug_file_format::IEEE695, "f", 0x300, SCOPE_RELAX_FOR_SUBROUTINE, -1, true},
      {elf, "f", 0x300, SCOPE_NORMAL, -1, true},
      {elf, "r", 0x100, SCOPE_NORMAL, 4, false},
      {debug_file_format::IMAGECRAFT, "r", 0x100, SCOPE_NORMAL, -1, true},
      {elf, "l", 0x100, SCOPE_NORMAL, -1, true},
      {elf, "unknown", 0x100, SCOPE_RELAX_FOR_SUBROUTINE, -1, false},
      {elf, "blank", 0x100, SCOPE_NORMAL, 0x3000, false},
      {elf, "\tblank  ", 0x100, SCOPE_NORMAL, 0x3000, false},
      {elf, "Blank", 0x100, SCOPE_NORMAL, -1, false},
  };
  for (const Case& c : cases) {
    set_debug_file_format(c.format);
    // The flag is first set to the opposite of what is expected, so a look-up that forgets to
    // write it fails the case.
    set_symbol_out_of_scope(!c.out_of_scope);
    const debug_symbol_record* found = find_debug_symbol(c.name, c.pc, c.style);
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.pc) + ", format " +
                 std::to_string(static_cast<int>(c.format)));
    EXPECT_EQ(found != nullptr ? found->address : -1, c.address);
    EXPECT_EQ(get_symbol_out_of_scope(), c.out_of_scope);
  }
}

TEST_F(Lookups, ExtraInformationIsFoundByKind) {
  auto frame_base = std::make_unique<extra_info_record>();
  frame_base->kind = kExtraInfoFrameBase;
  frame_base->bytes = {0x7D};
  // The stack usage is linked behind the frame base, so finding it means walking past a record of
  // another kind. The symbol then takes over the whole chain through the moved pointer.
  frame_base->next = make_stack_usage_record(24);
  ASSERT_TRUE(
      PUT_DEBUG_SYMBOL(MAJOR_ATTR_FUNCTION, 0, 0, nullptr, 0, 0xFF, 0, {}, "f", std::move(frame_base)));
  const debug_symbol_record* f = get_last_debug_symbol();
  ASSERT_NE(find_extra_info(kExtraInfoStackUsage, f), nullptr);
  EXPECT_EQ(stack_usage_of(*find_extra_info(kExtraInfoStackUsage, f)), 24);
  EXPECT_EQ(find_extra_info(kExtraInfoFrameBase, f)->bytes, dynamic_byte_array{0x7D});
  EXPECT_EQ(find_extra_info(7, f), nullptr);
  // A null symbol is a permitted argument and gives null, as does a symbol put without any extra
  // information.
  EXPECT_EQ(find_extra_info(kExtraInfoFrameBase, nullptr), nullptr);
  EXPECT_EQ(find_extra_info(kExtraInfoFrameBase, put_symbol("plain", MAJOR_ATTR_GLOBAL_VAR, 0, 0)), nullptr);
}

// For ELFDWARF, 0x500 leads to 0x501 and on to kWordType, the record returned. For IEEE695 no
// reference is followed, so each number gives its own record, even one whose reference leads
// nowhere.
TEST_F(Lookups, TypeNumbersResolveThroughNamesAndQualifiersOfElfLoads) {
  put_type(0x500, type_code::qualifier, 0, 0, 0x501);  // volatile
  put_type(0x501, type_code::type_name, 0, 0, kWordType);
  put_type(0x502, type_code::type_name, 0, 0, 0x777);  // names a type that is not there
  // Following these two references never reaches a real type. The search has to notice this and
  // give up with null, or the ELF case would not end.
  put_type(0x503, type_code::type_name, 0, 0, 0x504);  // 0x503 and 0x504 name each other
  put_type(0x504, type_code::qualifier, 0, 0, 0x503);
  // 16 is a type code and not the number of a stored record, so there is nothing further to
  // follow. The search stops at 0x505 itself, unlike 0x502, whose missing target gives null.
  put_type(0x505, type_code::type_name, 0, 0, 16);  // names the type code int
  // The fixture has already stored a record under this number. The look-up must keep returning
  // that one, which the check against type_code::structure confirms.
  put_type(kWordType, type_code::structure, 8);     // a second record of a number does not count

  struct Case {
    std::uint32_t number;
    std::optional<std::uint32_t> elf, ieee;  // the number of the record found
  };
  const Case cases[] = {
      {kWordType, kWordType, kWordType},   {0x500, kWordType, 0x500},
      {0x501, kWordType, 0x501},           {0x502, std::nullopt, 0x502},
      {0x503, std::nullopt, 0x503},        {0x505, 0x505, 0x505},
      {0x777, std::nullopt, std::nullopt}, {16, std::nullopt, std::nullopt},
      {255, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const auto& [format, expected] :
         {std::pair{debug_file_format::ELFDWARF, c.elf}, std::pair{debug_file_format::IEEE695, c.ieee}}) {
      set_debug_file_format(format);
      const debug_type_record* found = find_type_record(c.number);
      SCOPED_TRACE(std::to_string(c.number) + ", format " + std::to_string(static_cast<int>(format)));
      ASSERT_EQ(found != nullptr, expected.has_value());
      if (found != nullptr) {
        EXPECT_EQ(found->type_number, *expected);
        EXPECT_NE(found->type_code, type_code::structure) << "the first record of a number";
      }
    }
  }
}

TEST(DwarfFormClass, FormsAreClassedAsDwarf4Does) {
  // Numbers without a class, such as 0x02, 0x1A and 0x21, are mixed with the known ones. The
  // largest 32-bit value must also give unknown, so the form may not be used as an index without a
  // range check.
  const std::vector<std::pair<std::uint32_t, FORM_class_type>> cases = {
      {0x00, FORM_class_unknown},   {0x01, FORM_class_address},       {0x02, FORM_class_unknown},
      {0x03, FORM_class_block},     {0x04, FORM_class_block},         {0x05, FORM_class_constant},
      {0x06, FORM_class_constant},  {0x07, FORM_class_constant},      {0x08, FORM_class_string},
      {0x09, FORM_class_block},     {0x0A, FORM_class_block},         {0x0B, FORM_class_constant},
      {0x0C, FORM_class_flag},      {0x0D, FORM_class_constant},      {0x0E, FORM_class_string},
      {0x0F, FORM_class_constant},  {0x10, FORM_class_reference},     {0x13, FORM_class_reference},
      {0x15, FORM_class_reference}, {0x16, FORM_class_indirect},      {0x17, FORM_class_sec_offset},
      {0x18, FORM_class_exprloc},   {0x19, FORM_class_flag},          {0x1A, FORM_class_unknown},
      {0x1F, FORM_class_unknown},   {0x20, FORM_class_reference},     {0x21, FORM_class_unknown},
      {0x1F01, FORM_class_unknown}, {0xFFFFFFFF, FORM_class_unknown},
  };
  for (const auto& [form, expected] : cases)
    EXPECT_EQ(get_dwarf_form_class(form), expected) << std::hex << form;
}

// Everything a load can leave, in tree form, freed at once; the sanitizer
// build finds whatever would leak.
TEST(ClearDebugRecords, FreesEveryRecordInListAndTreeForm) {
  kv::testing::SharedSandbox sandbox;
  kv::set_core_count(2);
  // Round 0 clears trees and round 1 clears lists. The second round also shows that the store can
  // be filled again after a clear.
  for (int round = 0; round < 2; ++round) {
    set_debug_file_format(debug_file_format::ELFDWARF);
    for (int f = 0; f < 5; ++f) ASSERT_NE(PUT_DEBUG_FILE("file" + std::to_string(f) + ".c", false), 0u);
    debug_more_record values;
    values.names = {"a", "b"};
    values.member_types = {kWordType, kWordType};
    values.bytes.assign(40, 0xAB);
    ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("s", 0x600, type_code::structure, values));
    // The 300 symbols share 40 names, so each name has a chain of 7 or 8 records. Clearing must
    // follow those chains too, since walking the main records alone would miss most symbols.
    for (std::uint32_t i = 0; i < 300; ++i) {
      ASSERT_TRUE(PUT_DEBUG_LINE(i * 4, 1 + i % 5, static_cast<std::int32_t>(i)));
      auto more = std::make_unique<debug_more_record>();
      more->bytes = {1, 2, 3};
      location_list_type entry;
      entry.range_end = 0x10;
      entry.location_expression = {0x91, 0x7C};
      // Each symbol is given further values, a location list and a stack-usage record, so freeing
      // it has to release all of them.
      ASSERT_TRUE(PUT_DEBUG_SYMBOL(MAJOR_ATTR_MULTIPLE_ADDR_VAR, 0, 0x600, std::move(more), 0, i,
                                   static_cast<std::int32_t>(i), {entry}, "v" + std::to_string(i % 40),
                                   make_stack_usage_record(8)));
      ASSERT_TRUE(PUT_DEBUG_ADDRESS(i, get_last_debug_symbol()));
    }
    if (round == 0) build_trees();
    EXPECT_EQ(clear_debug_records(), 5u) << "the source-file names freed";
    EXPECT_EQ(get_debug_file_count(), 0u);
    EXPECT_EQ(get_type_list_head(), nullptr);
    EXPECT_EQ(find_type_record(0x600), nullptr);
    EXPECT_EQ(get_line_root(), nullptr);
    EXPECT_EQ(get_symbol_root(), nullptr);
    EXPECT_EQ(get_address_root(), nullptr);
    EXPECT_EQ(get_line_list_head(), nullptr);
    EXPECT_EQ(get_symbol_list_head(), nullptr);
    EXPECT_EQ(get_address_list_head(), nullptr);
    // The counts are unsigned and small, so a sum of 0 means that each of the three is 0.
    EXPECT_EQ(get_line_record_count() + get_symbol_record_count() + get_type_record_count(), 0u);
    EXPECT_EQ(find_debug_symbol("v1", 0, SCOPE_NORMAL), nullptr);
  }
}

}  // namespace
}  // namespace kv::dbinfo
