// Symbol expressions on a hand-made ELF/DWARF database: prefixes, members,
// members through pointers, index groups on arrays and through pointers, and
// the malformed forms; then the IEEE-695-style member steps and the
// extension-byte readers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kv/command/extension_bytes.h"
#include "kv/command/symbol_expression.h"
#include "kv/command/watch_expression.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/testing/shared_sandbox.h"
#include "symbol_database.h"

namespace kv::symbols::testing {
namespace {

using command::evaluate_symbol_value;
using command::SymbolValue;
using dbinfo::Symbol_display_object_type;
namespace tc = dbinfo::type_code;

constexpr std::uint32_t kInt16 = 0x300, kInt32 = 0x301, kPoint = 0x302, kPoints = 0x303, kNode = 0x304,
                        kNodePtr = 0x305, kHolder = 0x306, kMatrix = 0x307, kWord = 0x308, kLoop = 0x309,
                        kNodeName = 0x30A, kIntPtr = 0x30B, kIntPtrPtr = 0x30C, kCounted = 0x30D,
                        kLoopA = 0x30E, kLoopB = 0x30F;

class ElfExpressions : public ::testing::Test {
 protected:
  ElfExpressions() : installed_(memory_) {
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
    put_base(kInt16, 4, 2);
    put_base(kInt32, 6, 4);
    put_aggregate(kPoint, tc::structure, 4, {{"x", kInt16, 0}, {"y", kInt16, 2}});
    put_array(kPoints, kPoint, 4, {3});
    // The member value occurs twice with different types, so that a test can see which entry a
    // look-up takes. next refers to kNodePtr before that type is put, which works because types
    // are linked by number.
    put_aggregate(kNode, tc::structure, 8,
                  {{"value", kInt32, 0}, {"next", kNodePtr, 4}, {"value", kInt16, 0}});
    put_reference(kNodePtr, tc::large_pointer, kNode);
    put_aggregate(kWord, tc::union_of_members, 4, {{"whole", kInt32, 0}, {"half", kInt16, 0}});
    // id takes bytes 0 to 3, tab three 4-byte points from 4 to 15, and u the four bytes from 16,
    // which makes 20.
    put_aggregate(kHolder, tc::structure, 20, {{"id", kInt32, 0}, {"tab", kPoints, 4}, {"u", kWord, 16}});
    put_array(kMatrix, kInt32, 4, {3, 4});
    // These three types never reach a real type: kLoop names itself, and kLoopA and kLoopB name
    // each other. Evaluating a symbol of such a type has to fail instead of running on.
    put_reference(kLoop, tc::type_name, kLoop);
    put_reference(kLoopA, tc::qualifier, kLoopB);
    put_reference(kLoopB, tc::type_name, kLoopA);
    put_reference(kNodeName, tc::type_name, kNode);
    put_reference(kIntPtr, tc::large_pointer, kInt32);
    put_reference(kIntPtrPtr, tc::large_pointer, kIntPtr);
    // The 0 is not the bound here; the dimension is variable and takes its bound from the symbol
    // count, whose memory is set to 5 below.
    put_array(kCounted, kInt32, 4, {0}, {"count"});

    put_global("s", kHolder, 0x2000);
    put_global("head", kNodePtr, 0x2100);
    put_global("named", kNodeName, 0x2200);
    put_global("matrix", kMatrix, 0x2400);
    put_global("w", kWord, 0x2500);
    put_global("loop", kLoop, 0x2600);
    put_global("loop2", kLoopA, 0x2600);
    put_global("pp", kIntPtrPtr, 0x2700);
    put_global("ip", kIntPtr, 0x2720);
    put_global("count", kInt32, 0x2900);
    put_global("counted", kCounted, 0x2A00);
    dbinfo::build_symbol_tree();

    memory_.put_long(0x2100, 0x2200);  // head -> node at 0x2200 -> node at 0x2300
    memory_.put_long(0x2204, 0x2300);
    memory_.put_long(0x2700, 0x2710);  // pp -> { 0x2710: ..., 0x2714: 0x2800 }
    memory_.put_long(0x2714, 0x2800);
    memory_.put_long(0x2720, 0x2800);
    memory_.put_long(0x2900, 5);
  }

  kv::testing::SharedSandbox sandbox_;
  // Must stay declared before installed_, which is built from it and is destroyed before it.
  ByteMemory memory_;
  dbinfo::ScopedDebugTargetMemory installed_;
};

std::optional<SymbolValue> evaluate(const std::string& expression) {
  return evaluate_symbol_value(expression, 0, dbinfo::SCOPE_NORMAL);
}

struct Denoted {
  std::string expression;
  std::uint32_t location;
  std::uint32_t type_number;
  Symbol_display_object_type display;
};

TEST_F(ElfExpressions, ExpressionsDenoteTheLocationAndTypeOfTheirValue) {
  const auto V = Symbol_display_object_type::SDVariable;
  const auto P = Symbol_display_object_type::SDPointer;
  // Offsets and indexes add up: s.tab[2].y is 0x2000 + 4 + 2 * 4 + 2 = 0x200E, and matrix[1][2] is
  // 0x2400 + (1 * 4 + 2) * 4 = 0x2418, the last index running fastest. Pointers are read on the
  // way: pp holds 0x2710, its entry 1 at 0x2714 holds 0x2800, and index 2 gives 0x2808. An array
  // without an index shows as a pointer, and a * and & next to each other cancel out.
  const Denoted cases[] = {
      {"s", 0x2000, kHolder, V},
      {"&s", 0x2000, kHolder, P},
      {"*&s", 0x2000, kHolder, V},
      {"&*s", 0x2000, kHolder, V},
      {"s.id", 0x2000, kInt32, V},
      {"s.tab", 0x2004, kPoints, P},
      {"*s.tab", 0x2004, kPoint, V},
      {"s.tab[2]", 0x200C, kPoint, V},
      {"&s.tab[2]", 0x200C, kPoint, P},
      {"s.tab[2].y", 0x200E, kInt16, V},
      {"s.u.half", 0x2010, kInt16, V},
      {"w.half", 0x2500, kInt16, V},
      {"*head", 0x2200, kNode, V},
      {"head->value", 0x2200, kInt32, V},
      {"head->next->next", 0x2304, kNodePtr, V},
      {"named.next", 0x2204, kNodePtr, V},
      {"matrix", 0x2400, kMatrix, P},
      {"matrix[1][2]", 0x2418, kInt32, V},
      {"matrix[0001][3]", 0x241C, kInt32, V},
      {"ip[3]", 0x280C, kInt32, V},
      {"*ip", 0x2800, kInt32, V},
      {"pp[1][2]", 0x2808, kInt32, V},
      {"counted[4]", 0x2A10, kInt32, V},
  };
  for (const Denoted& c : cases) {
    SCOPED_TRACE(c.expression);
    const auto value = evaluate(c.expression);
    // ASSERT ends the test here, since the lines below read through the optional.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->location, c.location);
    ASSERT_NE(value->type_record, nullptr);
    EXPECT_EQ(value->type_record->type_number, c.type_number);
    EXPECT_EQ(value->display, c.display);
  }
}

TEST_F(ElfExpressions, AMemberNameMatchesWithItsCaseAndTheFirstEntryWins) {
  const auto first = evaluate("head->value");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->type_record->type_number, kInt32);
  EXPECT_FALSE(evaluate("head->Value").has_value());
}

TEST_F(ElfExpressions, MalformedExpressionsAndWrongStepsFail) {
  // The list mixes a doubled &, unfinished names and steps, a dot on a pointer, an arrow on a
  // structure, and * or an index on a value that is neither pointer nor array. An index must be
  // plain digits, without blank, sign or letter, and an array takes one group for each dimension,
  // so matrix[2] and matrix[1][2][0] both fail. The loop symbols check that following a type comes
  // to an end.
  for (const char* expression : {"&&s",
                                 "&&*&s",
                                 "",
                                 "&",
                                 "missing",
                                 "s.",
                                 "s-",
                                 "s..id",
                                 "s.-id",
                                 "s--id",
                                 "s-id",
                                 "s.ID",
                                 "s.nope",
                                 "s.tab[2]y",
                                 "s.tab[2",
                                 "s.tab2]",
                                 "s.id.x",
                                 "s->id",
                                 "head.value",
                                 "*s",
                                 "s[1]",
                                 "matrix[2]",
                                 "matrix[1][2][0]",
                                 "matrix[ 1][2]",
                                 "matrix[-1][2]",
                                 "matrix[a][2]",
                                 "matrix[][2]",
                                 "matrix[1][2]x",
                                 "matrix[1",
                                 "ip[1][2]",
                                 "counted[1][1]",
                                 "loop",
                                 "loop2",
                                 "&loop"}) {
    SCOPED_TRACE(expression);
    EXPECT_FALSE(evaluate(expression).has_value());
  }
}

TEST_F(ElfExpressions, AGivenSymbolStandsForThePrimaryName) {
  dbinfo::debug_symbol_record* head = dbinfo::find_debug_symbol("head", 0, dbinfo::SCOPE_NORMAL);
  ASSERT_NE(head, nullptr);
  // No symbol named other is in the database, so the result comes from the record passed in: head
  // holds 0x2200, and next lies 4 bytes further on.
  const auto value = evaluate_symbol_value("other->next", 0, dbinfo::SCOPE_NORMAL, head);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->symbol, head);
  EXPECT_EQ(value->location, 0x2204u);
}

TEST_F(ElfExpressions, AVariableBoundIsReadEachTime) {
  // The bound changes in target memory alone, without a new tree, and index 1 lies within the new
  // bound of 2.
  memory_.put_long(0x2900, 2);
  EXPECT_TRUE(evaluate("counted[1]").has_value());
  // The bound of this array is the symbol selfish, which is the array itself, so looking for the
  // bound leads back to where it began. The evaluation has to give up without a value.
  put_array(0x310, kInt32, 4, {0}, {"selfish"});
  put_global("selfish", 0x310, 0x2B00);
  dbinfo::build_symbol_tree();
  EXPECT_FALSE(evaluate("selfish[1]").has_value()) << "a bound that names its own array ends";
}

TEST_F(ElfExpressions, IndexGroupsApplyToAValueTheCallerHolds) {
  const auto table = evaluate("s.tab");
  ASSERT_TRUE(table.has_value());
  const auto element = command::apply_index_to_value(*table, "[1]", 0, dbinfo::SCOPE_NORMAL);
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element->location, 0x2008u);
  EXPECT_EQ(element->type_record->type_number, kPoint);
  // An unclosed group fails, and so does an index on a default SymbolValue, which was never given
  // an array or pointer to step through.
  EXPECT_FALSE(command::apply_index_to_value(*table, "[1", 0, dbinfo::SCOPE_NORMAL).has_value());
  EXPECT_FALSE(command::apply_index_to_value(SymbolValue{}, "[1]", 0, dbinfo::SCOPE_NORMAL).has_value());
}

TEST_F(ElfExpressions, WatchExpressionsTakeParenthesesAndBindMembersFirst) {
  // The name is a tidied form of the expression: blanks are dropped and parentheses that change
  // nothing go, so ((s)).id becomes s.id, while (*head).next keeps them. Members bind before *, so
  // *head->next first finds next at 0x2204 and then follows the 0x2300 stored there.
  const struct {
    const char* expression;
    const char* name;
    std::uint32_t location;
    std::uint32_t type_number;
  } cases[] = {
      {"head->next->value", "head->next->value", 0x2300, kInt32},
      {"(*head).next", "(*head).next", 0x2204, kNodePtr},
      {"*(*head).next", "*(*head).next", 0x2300, kNode},
      {" s . tab[2] . y ", "s.tab[2].y", 0x200E, kInt16},
      {"&s.tab[1]", "&s.tab[1]", 0x2008, kPoint},
      {"*head->next", "*head->next", 0x2300, kNode},
      {"((s)).id", "s.id", 0x2000, kInt32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const auto watched = command::evaluate_watch_expression(c.expression, dbinfo::SCOPE_NORMAL);
    ASSERT_TRUE(watched.has_value());
    EXPECT_EQ(watched->name, c.name);
    EXPECT_EQ(watched->value.location, c.location);
    EXPECT_EQ(watched->value.type_record->type_number, c.type_number);
  }
  // A missing value for this expression would have ended the test in the loop above, so the
  // optional is read without a check.
  EXPECT_EQ(command::evaluate_watch_expression("&s.tab[1]", dbinfo::SCOPE_NORMAL)->value.display,
            Symbol_display_object_type::SDPointer);
  // Blanks may stand around the steps, but they don't join two names as in s t, and a tab or
  // another control character is refused. There is no arithmetic either: s.id+1 and a bare number
  // fail.
  for (const char* expression : {"", "(", "()", "(.s)", "(->s)", "s)", "(s", "s-x", "s.id+1", "2", "s\tx",
                                 "s t", "*s", "s->id", "head.value", "s.nope", "missing", "s.\x01"}) {
    SCOPED_TRACE(expression);
    EXPECT_FALSE(command::evaluate_watch_expression(expression, dbinfo::SCOPE_NORMAL).has_value());
  }
}

class IeeeExpressions : public ::testing::Test {
 protected:
  IeeeExpressions() : installed_(memory_) {
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::IEEE695);
  }

  kv::testing::SharedSandbox sandbox_;
  ByteMemory memory_;
  dbinfo::ScopedDebugTargetMemory installed_;
};

TEST_F(IeeeExpressions, MembersComeFromTheExtensionBytesAndBadBytesFail) {
  // Size 8, then "a" (type 6, offset 0) and "bb" (type 6, offset 4).
  put_raw_type(0x300, tc::structure, {8, 1, 'a', 6, 0, 2, 'b', 'b', 6, 0x81, 4});
  // The same with the offset of "bb" in five bytes, more than 32 bits hold.
  put_raw_type(0x301, tc::structure, {8, 1, 'a', 6, 0, 2, 'b', 'b', 6, 0x85, 0, 0, 0, 0, 4});
  // The name of "bb" runs past the bytes.
  put_raw_type(0x302, tc::structure, {8, 1, 'a', 6, 0, 9, 'b', 'b'});
  put_global("rec", 0x300, 0x3000);
  put_global("long_offset", 0x301, 0x3000);
  put_global("cut_name", 0x302, 0x3000);
  // No type is put for the number 32 + 6; it acts as a pointer to type 6, as the type code after
  // *p shows.
  put_global("p", 32 + 6, 0x3100);
  dbinfo::build_symbol_tree();
  memory_.put_long(0x3100, 0x3200);

  const auto member = evaluate("rec.bb");
  ASSERT_TRUE(member.has_value());
  EXPECT_EQ(member->location, 0x3004u);
  EXPECT_EQ(member->type_code, 6u);
  const auto pointed = evaluate("*p");
  ASSERT_TRUE(pointed.has_value());
  EXPECT_EQ(pointed->location, 0x3200u);
  EXPECT_EQ(pointed->type_code, 6u);
  // A member name must match in full, so rec.b does not find bb. The second * of **p meets type 6,
  // which is no pointer, and a structure takes no index.
  for (const char* expression :
       {"rec.zz", "rec.b", "long_offset.bb", "cut_name.bb", "**p", "rec[0]", "rec-bb"}) {
    SCOPED_TRACE(expression);
    EXPECT_FALSE(evaluate(expression).has_value());
  }
}

TEST(ExtensionBytes, NumbersAndNamesStopAtTheEndOfTheBytes) {
  struct NumberCase {
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> number;
  };
  // A first byte such as 0x7F is the number itself; 0x80 plus n says that n bytes follow, highest
  // first, so 0x82, 0x12, 0x34 is 0x1234 and a lone 0x80 is 0. More than four bytes, or fewer than
  // announced, give no number.
  const NumberCase numbers[] = {
      {{0x7F}, 0x7F},
      {{0x80}, 0u},
      {{0x82, 0x12, 0x34}, 0x1234u},
      {{0x84, 0x12, 0x34, 0x56, 0x78}, 0x12345678u},
      {{0x85, 0, 0, 0, 0, 1}, std::nullopt},
      {{0x88, 1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
      {{0x89}, std::nullopt},
      {{0x84, 0x12, 0x34}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const NumberCase& c : numbers) {
    command::ExtensionBytes reader(c.bytes);
    EXPECT_EQ(reader.read_number(), c.number);
  }
  // A name is a length byte and that many characters. Length 0 gives an empty name, which still
  // counts as read, while length 5 with three characters left gives none.
  const std::vector<std::uint8_t> names{2, 'h', 'i', 0, 5, 'c', 'u', 't'};
  command::ExtensionBytes reader(names);
  EXPECT_EQ(reader.read_name(), "hi");
  EXPECT_EQ(reader.read_name(), "");
  EXPECT_EQ(reader.read_name(), std::nullopt);
  EXPECT_EQ(reader.read_number(), 5u) << "a failed read leaves the position";
  // The byte 0x80 reads as the number 0 but is refused as the length of a name.
  const std::vector<std::uint8_t> too_long{0x80};
  EXPECT_EQ(command::ExtensionBytes(too_long).read_name(), std::nullopt);
}

}  // namespace
}  // namespace kv::symbols::testing
