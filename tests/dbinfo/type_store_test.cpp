/*
 * Checks the type records: what a put copies into the record's extension, how the records are
 * chained, and how codes turn into readable names. The store tests put types into shared state
 * under a SharedSandbox and then walk the list from its head. The name tests pass codes and
 * formats straight to lookup functions and need no store. A last test covers the small record that
 * carries stack usage.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/type_names.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

// Fills every field that the copy test looks at, so a value copied for the wrong type code shows
// up as a non-empty field. The type references differ from one another, from 1001 to 1005, so a
// mix-up between them shows too.
debug_more_record every_value() {
  return {
      .address_size = 4,
      .referenced_type = 1001,
      .enum_values = {1, 2},
      .names = {"a", "b"},
      .element_type = 1002,
      .byte_size = 4,
      .total_size = 16,
      .member_types = {1003, 1004},
      .dimension_is_variable = {false, true},
      .member_locations = {{0x23, 0x00}, {0x23, 0x04}},
      .member_bit_sizes = {0, 3},
      .member_bit_offsets = {0, 5},
      .return_type = 1005,
      .bytes = {9, 8},
  };
}

// Follows the next pointers from the head; the records still belong to the store.
std::vector<const debug_type_record*> type_list() {
  std::vector<const debug_type_record*> types;
  for (const debug_type_record* t = get_type_list_head(); t != nullptr; t = t->next) types.push_back(t);
  return types;
}

// Gives the same full set of values to ten type codes and checks which ones each record keeps.
// Values a code has no use for must stay at zero or empty.
TEST(TypeStore, EachTypeCodeKeepsCopiesOfTheValuesItUses) {
  kv::testing::SharedSandbox sandbox;
  debug_more_record values = every_value();
  // The checks below pick records by position in this list, so types[4] is 'O' and types[9] is 16.
  // Add new codes at the end or renumber the checks.
  const std::uint32_t codes[] = {'N', 'Z', 'S', 'U', 'O', 'P', 'T', 'n', 'X', 16};
  std::uint32_t number = 1000;
  for (std::uint32_t code : codes) ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("t", number++, code, values));
  values = {};  // the records own their copies

  const std::vector<const debug_type_record*> types = type_list();
  ASSERT_EQ(types.size(), std::size(codes));
  // 'N' keeps its values and their names but no member types.
  const debug_more_record& n = *types[0]->more;
  EXPECT_EQ(n.enum_values, (dyn_lw_array{1, 2}));
  EXPECT_EQ(n.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(n.member_types.empty());
  // 'Z' keeps the element type, the total size and, for its dimensions, the member types with
  // their variable flags.
  const debug_more_record& z = *types[1]->more;
  EXPECT_EQ(z.element_type, 1002u);
  EXPECT_EQ(z.total_size, 16u);
  EXPECT_EQ(z.member_types, (dyn_lw_array{1003, 1004}));
  EXPECT_EQ(z.dimension_is_variable, (dyn_bool_array{false, true}));
  EXPECT_TRUE(z.member_locations.empty());
  const debug_more_record& s = *types[2]->more;
  EXPECT_EQ(s.member_locations, (array_dyn_lw_array{{0x23, 0x00}, {0x23, 0x04}}));
  EXPECT_EQ(s.total_size, 0u);
  EXPECT_TRUE(s.enum_values.empty());
  // 'U' keeps names and bit fields as 'S' does, but no member locations.
  const debug_more_record& u = *types[3]->more;
  EXPECT_EQ(u.names.size(), 2u);
  EXPECT_TRUE(u.member_locations.empty());
  for (const debug_more_record* aggregate : {&s, &u}) {
    EXPECT_EQ(aggregate->member_bit_sizes, (dyn_lw_array{0, 3}));
    EXPECT_EQ(aggregate->member_bit_offsets, (dyn_lw_array{0, 5}));
  }
  EXPECT_TRUE(z.member_bit_sizes.empty());
  for (int pointer : {4, 5}) EXPECT_EQ(types[pointer]->more->referenced_type, 1001u);
  for (int named : {6, 7}) {
    EXPECT_EQ(types[named]->more->referenced_type, 1001u);
    EXPECT_EQ(types[named]->more->byte_size, 0u) << "type names and qualifiers have no size of their own";
  }
  EXPECT_EQ(types[8]->more->return_type, 1005u);
  EXPECT_EQ(types[8]->more->referenced_type, 0u);
  // A plain type code keeps its byte size and drops references and names.
  EXPECT_EQ(types[9]->more->byte_size, 4u);
  EXPECT_EQ(types[9]->more->return_type, 0u);
  EXPECT_TRUE(types[9]->more->names.empty());
  // Whatever the code, the raw bytes are kept and the address size is not copied.
  for (const debug_type_record* t : types) {
    EXPECT_EQ(t->more->address_size, 0);
    EXPECT_EQ(t->more->bytes, (dynamic_byte_array{9, 8}));
  }
  EXPECT_EQ(get_type_record_count(), std::size(codes));
}

// The numbers are put as 300, 256, 257, so a list sorted by number would fail.
TEST(TypeStore, EveryTypeHasAnExtensionAndTheListKeepsCreationOrder) {
  kv::testing::SharedSandbox sandbox;
  sandbox.host.install();
  const std::vector<std::uint8_t> parameters = {1, 2, 3};
  ASSERT_TRUE(PUT_DEBUG_TYPE("", 300, 'S', {}));
  ASSERT_TRUE(PUT_DEBUG_TYPE("int_t", 256, 'T', parameters));
  // 5000 bytes exceed the limit of 4096: the put still succeeds, the excess is dropped and one
  // warning is printed.
  const std::vector<std::uint8_t> oversized(5000, 7);
  ASSERT_TRUE(PUT_DEBUG_TYPE("big", 257, 'G', oversized));
  const std::vector<const debug_type_record*> types = type_list();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0]->type_number, 300u);
  ASSERT_NE(types[0]->more, nullptr);
  // A type put without parameters still gets an extension of length 0, so readers of such a record
  // find a non-null pointer.
  EXPECT_EQ(types[0]->more->length(), 0);
  EXPECT_EQ(types[1]->name, "int_t");
  EXPECT_EQ(types[1]->more->bytes, parameters);
  EXPECT_EQ(types[2]->more->length(), kMaxExtensionBytes);
  EXPECT_EQ(sandbox.host.output(),
            (std::vector<std::string>{
                "UWARNING - Extension data of big has 5000 bytes; only the first 4096 are kept.\n"}));
}

TEST(TypeNames, CodesNameTheirTypes) {
  struct Case {
    std::uint16_t code;
    const char* name;
  };
  // Adding 32 to a basic code makes the pointer to it: 16 is "int" and 48 is "int *", 25 becomes
  // 57, and 150 becomes 182. Code 32, which would be a pointer to "untyped", has a text of its
  // own. The other rows sit at the edges of the ranges, such as 26, 31, 58 and 64, just before the
  // letters start at 65.
  const Case cases[] = {
      {0, "untyped"},
      {1, "void"},
      {25, "BCD float"},
      {26, "reserved/unknown"},
      {31, "reserved/unknown"},
      {32, "UNKNOWN TYPE"},
      {33, "void *"},
      {48, "int *"},
      {57, "BCD float *"},
      {58, "reserved/unknown"},
      {64, "reserved/unknown"},
      {'A', "pascal array with bounds"},
      {'G', "data structure"},
      {'S', "data structure"},
      {'Z', "array"},
      {'n', "type qualifier"},
      {'x', "procedure"},
      {'B', "reserved/unknown"},
      {150, "boolean"},
      {182, "boolean *"},
      {199, "untyped"},
      {200, "reserved/unknown"},
      {0xFFFF, "reserved/unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(get_type_name(c.code), c.name) << c.code;
}

// The format is an argument here, so no sandbox is needed. Code 99 is a local variable under
// ELFDWARF but unsupported under IEEE695.
TEST(TypeNames, ClassNamesFollowTheFormat) {
  EXPECT_EQ(symbol_class_name(99, debug_file_format::ELFDWARF), "Local Variable");
  EXPECT_EQ(symbol_class_name(98, debug_file_format::IMAGECRAFT), "Local Stack Variable");
  EXPECT_EQ(symbol_class_name(0, debug_file_format::ELFDWARF), "");
  EXPECT_EQ(symbol_class_name(99, debug_file_format::IEEE695), "Warning - Unsupported Attribute");
  EXPECT_EQ(symbol_class_name(19, debug_file_format::MAP), "Static Symbol");
  EXPECT_EQ(symbol_class_name(2, debug_file_format::INTELHEX), "Living Register Variable");
}

TEST(ExtraInfo, StackUsageIsTwoBytesOfKindOne) {
  const auto record = make_stack_usage_record(0x1234);
  EXPECT_EQ(record->kind, kExtraInfoStackUsage);
  EXPECT_EQ(record->length(), 2);
  // The two bytes of 0x1234 differ, so swapping them between writing and reading would be noticed.
  EXPECT_EQ(stack_usage_of(*record), 0x1234);
  extra_info_record frame_base{.kind = kExtraInfoFrameBase, .next = nullptr, .bytes = {0x50}};
  // The kind is checked before the bytes are used: a frame base gives 0, not 0x50.
  EXPECT_EQ(stack_usage_of(frame_base), 0);
}

}  // namespace
}  // namespace kv::dbinfo
