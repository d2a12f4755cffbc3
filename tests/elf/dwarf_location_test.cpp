// The DWARF stack machine against a small memory fixture, for the operators
// the firmware cannot show (the registers are the emulated core's, in
// dwarf_location_target_test.cpp); the bounds that end an expression with a
// failure; the search of a location list and the symbol locations built on
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elf_fixture.h"
#include "kv/dbinfo/debug_target_memory.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_location.h"

namespace kv::elf::testing {
namespace {

using dbinfo::location_list_type;
using Failure = ExpressionFailure;

// Both ends of the hole and of the zero stretch belong to them.
constexpr std::uint32_t kHoleFirst = 0x3000;
constexpr std::uint32_t kHoleLast = 0x30FF;
constexpr std::uint32_t kZerosFirst = 0x4000;
constexpr std::uint32_t kZerosLast = 0x40FF;

// Each byte reads its address + 1 (a read of the wrong address shows), a
// hole reads nothing and a stretch of zeros reads 0.
class FixtureMemory final : public dbinfo::DebugTargetMemory {
 public:
  // The result is wider than a byte, which leaves room for the unreadable marker beside the byte
  // values 0 to 255.
  std::uint16_t read_byte(std::uint32_t a) override {
    if (a >= kHoleFirst && a <= kHoleLast) return dbinfo::kUnreadableByte;
    if (a >= kZerosFirst && a <= kZerosLast) return 0;
    // The sum is cut to a byte, so addresses from 0x1000 read 01 02 03 04 and a word there is
    // 0x04030201.
    return static_cast<std::uint8_t>(a + 1);
  }
  std::uint16_t read_word(std::uint32_t a) override { return static_cast<std::uint16_t>(little(a, 2)); }
  std::uint32_t read_long(std::uint32_t a) override { return little(a, 4); }

 private:
  // Assembles size bytes, least significant first.
  std::uint32_t little(std::uint32_t a, unsigned size) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
      const std::uint16_t byte = read_byte(a + i);
      // A wider read that touches the hole gives a plain 0, the same as memory that holds zeros.
      // The evaluator therefore has to tell the two apart itself, which the cases on the hole and
      // on readable zeros check.
      if (byte == dbinfo::kUnreadableByte) return 0;
      value |= std::uint32_t{byte} << (8 * i);
    }
    return value;
  }
};

class DwarfLocation : public ElfFixture {
 protected:
  DwarfLocation() : installed_(memory_) {}
  FixtureMemory memory_;
  // Declared after memory_ on purpose: members are built in order and destroyed in reverse, so the
  // installed memory exists for as long as it is in use.
  dbinfo::ScopedDebugTargetMemory installed_;
};

// One expression and its outcome. The fields most cases leave alone come last, so that their
// defaults apply.
struct Case {
  const char* name;
  Bytes bytes;
  std::optional<std::uint32_t> value;  // none: a failure
  Failure failure = Failure::none;
  // 0 means that the expression has no frame base.
  std::uint32_t frame_base = 0;
  std::uint8_t address_size = 4;
};

// Runs a case with its own address size and frame base and without an initial value on the stack.
ExpressionResult run(const Case& c) {
  return evaluate_dwarf_expression(c.bytes, c.address_size, c.frame_base, false, 0);
}

// The case's value, or its failure with no value.
void expect_outcome(const Case& c) {
  const ExpressionResult r = run(c);
  if (c.value) {
    EXPECT_TRUE(r.ok()) << c.name << ": " << describe_expression_failure(r.failure);
    EXPECT_EQ(r.value, *c.value) << c.name;
    return;
  }
  EXPECT_EQ(r.failure, c.failure) << c.name << ": " << describe_expression_failure(r.failure);
  // A failure must carry the value 0, so a half-computed result cannot leak out to a caller that
  // ignores the failure.
  EXPECT_EQ(r.value, 0u) << c.name;
}

// Writes a negative expectation as the 32-bit pattern the stack holds: -2 becomes 0xFFFFFFFE.
std::uint32_t s32(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// A loop that counts 5 down to 0 (lit1 minus dup bra back), then adds 7.
const Bytes kCountdown = {0x35, 0x31, 0x1c, 0x12, 0x28, 0xfa, 0xff, 0x37, 0x22};

// Results are 32-bit patterns, and longer operands or products keep their low 32 bits: the
// five-byte consts gives 0xF0000000. Shift counts are treated differently: shl by 33 shifts by 1,
// while shra by 32 leaves nothing but copies of the sign. In the countdown loop the bra operand
// 0xFFFA is -6, counted from the byte after the operand: 7 - 6 = 1, back at the lit1. A few
// operations, such as xderef, end the expression at once with 0 and without a failure.
TEST_F(DwarfLocation, OperatorsGiveTheirValues) {
  const std::vector<Case> cases = {
      {"fbreg -4", {0x91, 0x7c}, 0xFFC, Failure::none, 0x1000},
      {"addr, 4 bytes least significant first", {0x03, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"addr, 8 bytes keep the low 32 bits", {0x03, 1, 2, 3, 4, 5, 6, 7, 8}, 0x04030201, Failure::none, 0, 8},
      {"addr, 2 bytes", {0x03, 0x34, 0x12}, 0x1234, Failure::none, 0, 2},
      {"const1u", {0x08, 0xff}, 0xFF},
      {"const1s", {0x09, 0xff}, 0xFFFFFFFF},
      {"const2u", {0x0a, 0x00, 0x80}, 0x8000},
      {"const2s", {0x0b, 0x00, 0x80}, 0xFFFF8000},
      {"const4s", {0x0d, 0xfe, 0xff, 0xff, 0xff}, s32(-2)},
      {"const8u, low 32 bits", {0x0e, 1, 0, 0, 0, 2, 0, 0, 0}, 1},
      {"constu", {0x10, 0xe5, 0x8e, 0x26}, 624485},
      {"consts", {0x11, 0x80, 0x7f}, s32(-128)},
      {"consts of five bytes keeps the low 32 bits", {0x11, 0x80, 0x80, 0x80, 0x80, 0x7f}, 0xF0000000},
      {"minus", {0x08, 5, 0x08, 3, 0x1c}, 2},
      {"gt", {0x08, 5, 0x08, 3, 0x2b}, 1},
      {"and", {0x08, 0x0c, 0x08, 0x0a, 0x1a}, 0x08},
      {"or", {0x08, 0x0c, 0x08, 0x0a, 0x21}, 0x0e},
      {"xor", {0x08, 0x0c, 0x08, 0x0a, 0x27}, 0x06},
      {"plus wraps", {0x0c, 0xff, 0xff, 0xff, 0xff, 0x32, 0x22}, 1},
      {"mul keeps the low 32 bits", {0x0c, 0, 0, 1, 0, 0x0c, 0, 0, 1, 0, 0x1e}, 0},
      {"div truncates toward zero", {0x11, 0x79, 0x32, 0x1b}, s32(-3)},
      {"div of the smallest value by -1", {0x0c, 0, 0, 0, 0x80, 0x11, 0x7f, 0x1b}, 0x80000000},
      {"mod takes the dividend's sign", {0x11, 0x79, 0x32, 0x1d}, s32(-1)},
      {"neg", {0x35, 0x1f}, s32(-5)},
      {"not", {0x30, 0x20}, 0xFFFFFFFF},
      {"abs of a negative value", {0x11, 0x7b, 0x19}, 5},
      {"abs of a positive value", {0x35, 0x19}, 5},
      {"plus_uconst", {0x35, 0x23, 0x80, 0x01}, 133},
      {"shl by the count modulo 32", {0x31, 0x08, 33, 0x24}, 2},
      {"shr fills with zeros", {0x11, 0x7f, 0x31, 0x25}, 0x7FFFFFFF},
      {"shra -1 by 1", {0x11, 0x7f, 0x31, 0x26}, s32(-1)},
      {"shra -7 by 1 rounds down", {0x11, 0x79, 0x31, 0x26}, s32(-4)},
      {"shra by 0", {0x11, 0x79, 0x30, 0x26}, s32(-7)},
      {"shra by 31", {0x11, 0x79, 0x08, 31, 0x26}, s32(-1)},
      {"shra by 32", {0x11, 0x79, 0x08, 32, 0x26}, s32(-1)},
      {"shra of a positive value by 32", {0x0c, 0xff, 0xff, 0xff, 0x7f, 0x08, 32, 0x26}, 0},
      {"shra of a positive value by 31", {0x0c, 0xff, 0xff, 0xff, 0x7f, 0x08, 31, 0x26}, 0},
      {"shra by 4", {0x0c, 0x00, 0x01, 0x00, 0x80, 0x34, 0x26}, 0xF8000010},
      {"eq", {0x33, 0x33, 0x29}, 1},
      {"ne", {0x33, 0x33, 0x2e}, 0},
      {"ge, signed", {0x11, 0x7f, 0x31, 0x2a}, 0},
      {"le, signed", {0x11, 0x7f, 0x31, 0x2c}, 1},
      {"lt, signed", {0x11, 0x7f, 0x31, 0x2d}, 1},
      {"gt, signed", {0x11, 0x7f, 0x31, 0x2b}, 0},
      {"dup", {0x33, 0x12, 0x22}, 6},
      {"drop", {0x33, 0x34, 0x13}, 3},
      {"over", {0x33, 0x34, 0x14}, 3},
      {"pick 2", {0x33, 0x34, 0x35, 0x15, 2}, 3},
      {"swap", {0x33, 0x34, 0x16, 0x1c}, 1},
      {"rot moves the top to third", {0x31, 0x32, 0x33, 0x17, 0x13, 0x13}, 3},
      {"rot makes the second the top", {0x31, 0x32, 0x33, 0x17}, 2},
      {"nop in the middle", {0x35, 0x96, 0x23, 1}, 6},
      {"a backward bra loop ends", kCountdown, 7},
      {"bra not taken", {0x30, 0x28, 0x01, 0x00, 0x35, 0x36}, 6},
      {"skip forward", {0x2f, 0x01, 0x00, 0x35, 0x36}, 6},
      {"skip to the end", {0x35, 0x2f, 0x00, 0x00}, 5},
      {"deref reads the word", {0x0c, 0x00, 0x10, 0, 0, 0x06}, 0x04030201},
      {"deref with address size 2", {0x0a, 0x00, 0x10, 0x06}, 0x0201, Failure::none, 0, 2},
      {"deref with address size 1", {0x08, 0x10, 0x06}, 0x11, Failure::none, 0, 1},
      {"deref of readable zeros", {0x0c, 0x00, 0x40, 0, 0, 0x06}, 0},
      {"deref_size 1", {0x0c, 0x00, 0x10, 0, 0, 0x94, 1}, 0x01},
      {"deref_size 2", {0x0c, 0x00, 0x10, 0, 0, 0x94, 2}, 0x0201},
      {"deref_size 3 gives the address back", {0x0c, 0x00, 0x10, 0, 0, 0x94, 3}, 0x1000},
      {"xderef ends with 0", {0x35, 0x18, 0x36}, 0},
      {"a user operation ends with 0", {0x35, 0xe0, 0x36}, 0},
      {"an empty expression", {}, 0},
  };
  for (const Case& c : cases) {
    const ExpressionResult r = run(c);
    EXPECT_TRUE(r.ok()) << c.name << ": " << describe_expression_failure(r.failure);
    // An expression that ends early or is empty is a success with the value 0, not a failure.
    EXPECT_EQ(r.value, c.value.value_or(0)) << c.name;
  }
}

TEST_F(DwarfLocation, BrokenBoundsEndWithAFailure) {
  // Parentheses, not braces: this makes kMaxExpressionPushes copies of lit0. Exactly that many
  // must pass, and the copy with one more must fail.
  Bytes pushes(kMaxExpressionPushes, 0x30);
  Bytes one_too_many = pushes;
  one_too_many.push_back(0x30);
  // Each pass pushes one value and drops it: the push bound ends it.
  const Bytes push_loop = {0x30, 0x13, 0x2f, 0xfb, 0xff};
  // The branch limits are exact. From offset 4 a skip of -5 lands at -1, one before the first
  // byte; from offset 3 a skip of 1 lands one past the end, although landing on the end itself is
  // allowed. A loop without pushes is ended by the step limit instead. The deref at 0x2FFE has two
  // readable bytes and two in the hole, and one unreadable byte is enough to fail it.
  const std::vector<Case> cases = {
      {"drop of an empty stack", {0x13}, {}, Failure::stack_underflow},
      {"minus of one value", {0x31, 0x1c}, {}, Failure::stack_underflow},
      {"over of one value", {0x31, 0x14}, {}, Failure::stack_underflow},
      {"pick past the stack", {0x31, 0x32, 0x15, 2}, {}, Failure::stack_underflow},
      {"rot of two values", {0x31, 0x32, 0x17}, {}, Failure::stack_underflow},
      {"deref of an empty stack", {0x06}, {}, Failure::stack_underflow},
      {"bra of an empty stack", {0x28, 0, 0}, {}, Failure::stack_underflow},
      {"plus_uconst of an empty stack", {0x23, 1}, {}, Failure::stack_underflow},
      {"1000 pushes", pushes, 0},
      {"1001 pushes", one_too_many, {}, Failure::too_many_pushes},
      {"a loop that pushes", push_loop, {}, Failure::too_many_pushes},
      {"a loop that pushes nothing", {0x96, 0x2f, 0xfc, 0xff}, {}, Failure::step_limit},
      {"skip before the first byte", {0x35, 0x2f, 0xfb, 0xff}, {}, Failure::branch_outside},
      {"skip past the end", {0x2f, 0x01, 0x00}, {}, Failure::branch_outside},
      {"bra past the end", {0x31, 0x28, 0x10, 0x00, 0x35}, {}, Failure::branch_outside},
      {"div by zero", {0x37, 0x30, 0x1b}, {}, Failure::division_by_zero},
      {"mod by zero", {0x37, 0x30, 0x1d}, {}, Failure::division_by_zero},
      {"a cut-off const4u", {0x0c, 0x01, 0x02}, {}, Failure::operand_cut_off},
      {"a cut-off LEB128", {0x10, 0x80}, {}, Failure::operand_cut_off},
      {"a cut-off skip", {0x2f, 0x01}, {}, Failure::operand_cut_off},
      {"addr of address size 3", {0x03, 1, 2, 3}, {}, Failure::bad_address_size, 0, 3},
      {"deref of address size 0", {0x31, 0x06}, {}, Failure::bad_address_size, 0, 0},
      {"deref in the hole", {0x0c, 0x00, 0x30, 0, 0, 0x06}, {}, Failure::unreadable_memory},
      {"deref ending in the hole", {0x0c, 0xfe, 0x2f, 0, 0, 0x06}, {}, Failure::unreadable_memory},
      {"deref_size 1 in the hole", {0x0c, 0xff, 0x30, 0, 0, 0x94, 1}, {}, Failure::unreadable_memory},
  };
  for (const Case& c : cases) expect_outcome(c);
}

// A value or a variable in pieces is no place to read: wherever the
// operation stands, the expression fails before it touches a register or
// memory. Operand bytes that look like such an operation are operands.
TEST_F(DwarfLocation, ValuesAndPiecesFailBeforeTheyRun) {
  // The case with a deref of the hole tells the order: it fails as a value, not as unreadable
  // memory, so the check comes before the first operation is run. The last three cases need
  // operands to be stepped over by their length: 0x93 0x01 is the LEB128 number 0x13 + 0x80 =
  // 0x93, not a piece.
  const std::vector<Case> cases = {
      {"lit0, stack_value", {0x30, 0x9f}, {}, Failure::value_not_in_memory},
      {"breg3 -1, stack_value", {0x73, 0x7f, 0x9f}, {}, Failure::value_not_in_memory},
      {"implicit_value of 4 bytes", {0x9e, 0x04, 1, 2, 3, 4}, {}, Failure::value_not_in_memory},
      {"GNU_entry_value of reg0", {0xf3, 0x01, 0x50, 0x9f}, {}, Failure::value_not_in_memory},
      {"entry_value of reg0", {0xa3, 0x01, 0x50, 0x9f}, {}, Failure::value_not_in_memory},
      {"GNU_implicit_pointer", {0xf2, 0x10, 0, 0, 0, 0x00}, {}, Failure::value_not_in_memory},
      {"GNU_parameter_ref", {0xfa, 0x10, 0, 0, 0}, {}, Failure::value_not_in_memory},
      {"reg0, piece 4, reg1, piece 4", {0x50, 0x93, 0x04, 0x51, 0x93, 0x04}, {}, Failure::split_into_pieces},
      {"a piece left out, then reg2", {0x93, 0x04, 0x52, 0x93, 0x04}, {}, Failure::split_into_pieces},
      {"addr, piece 4", {0x03, 0, 0x10, 0, 0, 0x93, 0x04}, {}, Failure::split_into_pieces},
      {"bit_piece", {0x50, 0x9d, 0x08, 0x00}, {}, Failure::split_into_pieces},
      {"stack_value after a deref of the hole",
       {0x0c, 0x00, 0x30, 0, 0, 0x06, 0x9f},
       {},
       Failure::value_not_in_memory},
      {"const1u of 0x9f is a constant", {0x08, 0x9f}, 0x9f},
      {"plus_uconst of 0x93 is an offset", {0x30, 0x23, 0x93, 0x01}, 0x93},
      {"addr holding 0x9f and 0x93", {0x03, 0x9f, 0x93, 0x9e, 0x9d}, 0x9d9e939f},
  };
  for (const Case& c : cases) expect_outcome(c);
}

TEST_F(DwarfLocation, ByteArraysHoldAtMostTheWorkArea) {
  // The longest expression accepted, made of nops. It pushes nothing, and its success also shows
  // that the step limit is not reached by a straight run of this length.
  const Bytes longest(kMaxExpressionBytes, 0x96);
  EXPECT_TRUE(evaluate_location_bytes(longest, 4, 0).ok());
  Bytes too_long = longest;
  // One byte more. Both entry points must refuse it with the same failure.
  too_long.push_back(0x31);
  EXPECT_EQ(evaluate_location_bytes(too_long, 4, 0).failure, Failure::too_long);
  EXPECT_EQ(evaluate_dwarf_expression(too_long, 4, 0, false, 0).failure, Failure::too_long);
  // The low byte of 0x104 is 4, so narrowing the size before checking it would let this through.
  EXPECT_EQ(evaluate_location_bytes({0x03, 1, 2, 3, 4}, 0x104, 0).failure, Failure::bad_address_size)
      << "not cut to 4";
  // No bytes at all is a success with the value 0.
  const ExpressionResult empty = evaluate_location_bytes({}, 4, 0);
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.value, 0u);
}

TEST_F(DwarfLocation, APushedInitialValueIsTheFirstOperand) {
  // plus_uconst 8 needs an operand and finds the initial value: 0x2000 + 8.
  EXPECT_EQ(evaluate_dwarf_expression(Bytes{0x23, 0x08}, 4, 0, true, 0x2000).value, 0x2008u);
  EXPECT_EQ(evaluate_dwarf_expression(Bytes{0x13}, 4, 0, true, 0x2000).value, 0u) << "dropped";
  // The lit5 behind the fbreg would give 5 if it ran. The result of 0 shows that the expression
  // ended at the fbreg.
  const ExpressionResult no_base = evaluate_dwarf_expression(Bytes{0x91, 0x08, 0x35}, 4, 0, true, 0x2000);
  EXPECT_TRUE(no_base.ok());
  EXPECT_EQ(no_base.value, 0u) << "fbreg without a frame base ends with 0";
  // With a frame base the fbreg pushes 0x100 + 8 on top of the initial value. The two are not
  // added.
  EXPECT_EQ(evaluate_dwarf_expression(Bytes{0x91, 0x08}, 4, 0x100, true, 0x2000).value, 0x108u);
}

// A fixed-address entry for the search tests. The symbol tests start from it and change its kind
// where they need another.
location_list_type entry(std::uint32_t start, std::uint32_t end, std::int32_t address = 0) {
  location_list_type e;
  e.range_start = start;
  e.range_end = end;
  e.address = address;
  e.kind = dbinfo::MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR;
  return e;
}

TEST_F(DwarfLocation, TheListSearchComparesUnsignedWithBothEndsInclusive) {
  const dbinfo::dyn_location_list_array single = {entry(0x100, 0x1FF)};
  // The ranges lie on both sides of 0x80000000 and reach the highest address. A signed comparison
  // would put the last two below the first two and miss them.
  const dbinfo::dyn_location_list_array high = {entry(0x100, 0x1FF), entry(0x400, 0x7FFFFFFF),
                                                entry(0x80000000, 0x8000FFFF), entry(0xFFFFFF00, 0xFFFFFFFF)};
  struct Search {
    const dbinfo::dyn_location_list_array* list;
    std::uint32_t pc;
    std::optional<std::size_t> index;
  };
  // Each range is tried at its ends and just outside them. An empty index means that no entry
  // covers the PC.
  const std::vector<Search> searches = {
      {&single, 0x100, 0},     {&single, 0x1FF, 0},     {&single, 0x200, {}},   {&single, 0xFF, {}},
      {&high, 0, {}},          {&high, 0x1FF, 0},       {&high, 0x200, {}},     {&high, 0x3FF, {}},
      {&high, 0x400, 1},       {&high, 0x7FFFFFFF, 1},  {&high, 0x80000000, 2}, {&high, 0x8000FFFF, 2},
      {&high, 0x80010000, {}}, {&high, 0xFFFFFEFF, {}}, {&high, 0xFFFFFF00, 3}, {&high, 0xFFFFFFFF, 3},
  };
  for (const Search& s : searches) {
    // Starts at a value no case expects, so the check below sees whether the search wrote it.
    std::size_t index = 99;
    EXPECT_EQ(find_location_entry(index, s.pc, *s.list), s.index.has_value()) << std::hex << s.pc;
    // A miss sets the index to 0, the same as a hit on the first entry. Callers have to go by the
    // return value.
    EXPECT_EQ(index, s.index.value_or(0)) << std::hex << s.pc;
  }
  std::size_t index = 99;
  // An empty list is a miss like any other and also sets the index to 0.
  EXPECT_FALSE(find_location_entry(index, 0x100, {}));
  EXPECT_EQ(index, 0u);
}

TEST_F(DwarfLocation, SymbolLocationsComeFromTheEntryThatCoversThePc) {
  // resolve_symbol_location works from these records in this format. The end of the test shows
  // what happens under another one.
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
  dbinfo::debug_symbol_record symbol;
  // A kind that none of the list entries has, so it can be recognised when no entry covers the PC.
  symbol.major_attribute = dbinfo::MAJOR_ATTR_GLOBAL_VAR;
  location_list_type frame_relative = entry(0x100, 0x1FF);
  frame_relative.kind = dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR;
  frame_relative.address_size = 4;
  // const4u 0x2000 is the frame base. The fbreg -8 below then gives 0x1FF8.
  frame_relative.frame_base_expression = {0x0c, 0x00, 0x20, 0x00, 0x00};
  frame_relative.location_expression = {0x91, 0x78};
  location_list_type own = entry(0x200, 0x2FF);
  own.kind = dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR;
  own.address_size = 4;
  // The address 0x1000 and a deref, which in the fixture memory reads 0x04030201.
  own.location_expression = {0x03, 0x00, 0x10, 0x00, 0x00, 0x06};
  // The same entry moved to the next range, with an expression that divides 7 by 0.
  location_list_type failing = own;
  failing.range_start = 0x300;
  failing.range_end = 0x3FF;
  failing.location_expression = {0x37, 0x30, 0x1b};
  // For a register entry the address field carries the register number, here 5.
  location_list_type in_register = entry(0x400, 0x4FF, 5);
  in_register.kind = dbinfo::MAJOR_ATTR_REG_VAR;
  symbol.location_list = {frame_relative, own, failing, in_register};

  struct Resolve {
    std::uint32_t pc;
    bool found;
    std::uint32_t frame_base;
    std::uint8_t kind;
    std::uint32_t address;
  };
  // One PC for each entry and one past them all. When the expression fails, the kind is still that
  // of the covering entry and the address is 0. When no entry covers the PC, the kind falls back
  // to the symbol's own attribute. So not found does not mean that the kind is unset.
  const std::vector<Resolve> resolves = {
      {0x180, true, 0x2000, dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR, 0x1FF8},
      {0x2FF, true, 0, dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR, 0x04030201},
      {0x300, false, 0, dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR, 0},
      {0x400, true, 0, dbinfo::MAJOR_ATTR_REG_VAR, 5},
      {0x500, false, 0, dbinfo::MAJOR_ATTR_GLOBAL_VAR, 0},
  };
  for (const Resolve& r : resolves) {
    // The value 77 is no expected result, so each output must really have been written, also when
    // nothing is found.
    std::uint32_t frame_base = 77;
    std::uint8_t kind = 77;
    std::uint32_t address = 77;
    EXPECT_EQ(resolve_symbol_location(r.pc, symbol, frame_base, kind, address), r.found) << std::hex << r.pc;
    EXPECT_EQ(frame_base, r.frame_base) << std::hex << r.pc;
    EXPECT_EQ(kind, r.kind) << std::hex << r.pc;
    EXPECT_EQ(address, r.address) << std::hex << r.pc;
  }

  // With this format the call returns false before it writes any output, unlike the failures
  // above, which reset the address and frame base to 0.
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::IEEE695);
  std::uint32_t frame_base = 77;
  std::uint8_t kind = 77;
  std::uint32_t address = 77;
  EXPECT_FALSE(resolve_symbol_location(0x180, symbol, frame_base, kind, address));
  EXPECT_EQ(frame_base + kind + address, 3 * 77u) << "nothing changed";
}

TEST_F(DwarfLocation, ASymbolWithoutAListUsesItsOwnExpressions) {
  dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
  dbinfo::debug_symbol_record symbol;
  symbol.major_attribute = dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR;
  // Without a list the location expression comes from more and the frame-base expression from
  // extra_info. The address size is the one stored in more.
  symbol.more = std::make_unique<dbinfo::debug_more_record>();
  symbol.more->address_size = 4;
  symbol.more->bytes = {0x91, 0x10};
  symbol.extra_info = std::make_unique<dbinfo::extra_info_record>();
  // const2u 0x0500 is the frame base, and the fbreg 16 above adds 0x10 to it: 0x510.
  symbol.extra_info->bytes = {0x0a, 0x00, 0x05};
  std::uint32_t frame_base = 0;
  std::uint8_t kind = 0;
  std::uint32_t address = 0;
  ASSERT_TRUE(resolve_symbol_location(0, symbol, frame_base, kind, address));
  EXPECT_EQ(frame_base, 0x500u);
  EXPECT_EQ(address, 0x510u);
  EXPECT_EQ(kind, dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR);

  // The same symbol with an expression that stands by itself: const2u 0x1000 and a deref.
  symbol.major_attribute = dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR;
  symbol.more->bytes = {0x0a, 0x00, 0x10, 0x06};
  ASSERT_TRUE(resolve_symbol_location(0, symbol, frame_base, kind, address));
  EXPECT_EQ(address, 0x04030201u);
  // The frame base of the call before, 0x500, must be cleared and not left standing for a kind
  // that uses none.
  EXPECT_EQ(frame_base, 0u);

  symbol.more->bytes = {0x0a, 0x00, 0x30, 0x06};
  EXPECT_FALSE(resolve_symbol_location(0, symbol, frame_base, kind, address)) << "a deref in the hole";
  // The address of the successful call is overwritten with 0, so a failure does not leave an old
  // location in place.
  EXPECT_EQ(address, 0u);

  symbol.major_attribute = dbinfo::MAJOR_ATTR_GLOBAL_VAR;
  // For this kind the address goes in as well as out: it is set before the call and must come back
  // unchanged with a result of true.
  address = 0x1234;
  EXPECT_TRUE(resolve_symbol_location(0, symbol, frame_base, kind, address));
  EXPECT_EQ(address, 0x1234u) << "a fixed address is the caller's";
  EXPECT_EQ(kind, dbinfo::MAJOR_ATTR_GLOBAL_VAR);
}

}  // namespace
}  // namespace kv::elf::testing
