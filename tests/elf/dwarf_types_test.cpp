// The entry passes and the type branches on hand-assembled units: one row
// per kind of type with the records it must give, pointer sizes against the
// small and large settings, signed enumerators, member locations in every
// form producers write, reference loops that end with a message, anonymous
// names, and the dispatch stepping over entries with their children.
#include <gtest/gtest.h>

#include <map>

#include "dwarf_type_builder.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

using dbinfo::debug_type_record;

// Runs one hand-built unit through the reader and indexes the records by type number, which is the
// entry's offset plus 1000. The tests keep the offsets that TypeUnit returns and look the records
// up by them.
class DwarfTypesTest : public ElfFixture {
 protected:
  // Closing here also covers a test that returns early from a failed assertion.
  ~DwarfTypesTest() override { close_elf_file(); }

  // A failed ASSERT leaves only this helper, and the test goes on with an empty index. The second
  // check does not stop, so records are indexed even when the analysis set an error. Pointer
  // sizes, where a test depends on them, are set before the call.
  void load(const TypeUnit& unit) {
    dbinfo::set_load_file_name(file_of(write_elf(unit.elf())));
    open_elf_file();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    analyze_debug_entries(elf_reader());
    EXPECT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    for (debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next)
      types_[t->type_number] = t;
  }
  const debug_type_record* type_at(std::uint32_t offset) const {
    const auto found = types_.find(offset + 1000);
    return found != types_.end() ? found->second : nullptr;
  }
  // A missing type is reported as a failure and answered with a blank record, so the caller can
  // compare the record's own fields without a null test. Use type_at where absence is the expected
  // result.
  const debug_type_record& record_at(std::uint32_t offset) const {
    const debug_type_record* t = type_at(offset);
    EXPECT_NE(t, nullptr) << "no type at " << offset;
    static const debug_type_record none{};
    return t != nullptr ? *t : none;
  }
  bool said(std::string_view text) const { return output_text().find(text) != std::string::npos; }

  std::map<std::uint32_t, debug_type_record*> types_;
};

// Attribute writers for the rows below.
auto with_name(std::string name) {
  return [name](DwarfBytes& b) { b.str(name); };
}

struct Expected {
  const char* kind;
  std::uint32_t code;
  std::string name;
  std::uint32_t byte_size;
  std::int64_t target;  // an offset, or -1 for none
};

TEST_F(DwarfTypesTest, EachScalarKindGivesItsRecord) {
  // A pointer's size is matched against these two: 4 gives 'P', 2 gives 'O', and 8 matches neither
  // and gives code 32 without a target.
  dbinfo::set_small_pointer_size(2);
  dbinfo::set_large_pointer_size(4);
  TypeUnit u;
  const auto base =
      u.declare(tag::base, false,
                {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}});
  // The values follow the order of the abbreviation: name, size, encoding. Size and encoding
  // together choose the code: encoding 5 gives 6 at 4 bytes and 8 at 8 bytes, encoding 4 gives 10,
  // 11 and 13 at 4, 8 and 16 bytes.
  auto base_type = [&](const char* name, std::uint8_t size, std::uint8_t encoding) {
    return u.entry(base, [=](DwarfBytes& b) { b.str(name).u8(size).u8(encoding); });
  };
  const std::uint32_t i32 = base_type("int", 4, 5);
  const std::uint32_t u8 = base_type("unsigned char", 1, 8);
  const std::uint32_t u16 = base_type("short unsigned int", 2, 7);
  const std::uint32_t i64 = base_type("long long int", 8, 5);
  const std::uint32_t b1 = base_type("_Bool", 1, 2);
  const std::uint32_t f4 = base_type("float", 4, 4);
  const std::uint32_t f8 = base_type("double", 8, 4);
  const std::uint32_t f16 = base_type("quad", 16, 4);
  const std::uint32_t cplx = base_type("complex float", 8, 3);
  // The entry says 2 bytes, but the record must hold 4, the address size of the unit.
  const std::uint32_t addr = base_type("code address", 2, 1);
  const std::uint32_t zero = base_type("empty", 0, 5);
  // With neither size nor encoding the entry yields no record at all, unlike the untyped ones,
  // which keep a record with code 199.
  const std::uint32_t no_encoding =
      u.entry(u.declare(tag::base, false, {{at::name, DW_FORM_string}}), with_name("no encoding"));

  const auto sized_pointer =
      u.declare(tag::pointer, false, {{at::byte_size, DW_FORM_data1}, {at::type, DW_FORM_ref4}});
  auto pointer = [&](std::uint8_t size, std::uint32_t target) {
    return u.entry(sized_pointer, [=](DwarfBytes& b) { b.u8(size).u32(target); });
  };
  const std::uint32_t large = pointer(4, i32);
  const std::uint32_t small = pointer(2, u8);
  const std::uint32_t wide = pointer(8, i32);
  // Its 4 bytes match the large size, yet without a target it gets code 32 like the 8-byte
  // pointer.
  const std::uint32_t void_pointer = u.entry(u.declare(tag::pointer, false, {{at::byte_size, DW_FORM_data1}}),
                                             [](DwarfBytes& b) { b.u8(4); });
  // Without a size the pointer takes the unit's address size of 4, which is the large setting.
  const std::uint32_t unit_sized =
      u.entry(u.declare(tag::pointer, false, {{at::type, DW_FORM_ref4}}), [=](DwarfBytes& b) { b.u32(i32); });

  const auto typedef_code =
      u.declare(tag::typedef_, false, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}});
  const std::uint32_t typedef_of_int = u.entry(typedef_code, [=](DwarfBytes& b) { b.str("int32").u32(i32); });
  const std::uint32_t typedef_of_nothing =
      u.entry(u.declare(tag::typedef_, false, {{at::name, DW_FORM_string}}), with_name("nothing"));
  const std::uint32_t const_int =
      u.entry(u.declare(tag::const_, false, {{at::type, DW_FORM_ref4}}), [=](DwarfBytes& b) { b.u32(i32); });
  const std::uint32_t volatile_int = u.entry(u.declare(tag::volatile_, false, {{at::type, DW_FORM_ref4}}),
                                             [=](DwarfBytes& b) { b.u32(i32); });
  const std::uint32_t const_void = u.entry(u.declare(tag::const_, false, {}));

  // Declared with children, so the entry needs a closing end_children; the parameter below it is
  // there to show that it makes no record.
  const std::uint32_t procedure = u.entry(u.declare(tag::subroutine, true, {{at::type, DW_FORM_ref4}}),
                                          [=](DwarfBytes& b) { b.u32(i32); });
  u.entry(u.declare(0x05, false, {{at::type, DW_FORM_ref4}}), [=](DwarfBytes& b) { b.u32(u8); });
  u.end_children();

  load(u);
  // A row holds the trace label, code, name, size and target offset. Typedefs and qualifiers have
  // size 0: they do not take over the 4 bytes of their target.
  const std::vector<std::pair<std::uint32_t, Expected>> rows = {
      {i32, {"signed int", 6, "int", 4, -1}},
      {u8, {"unsigned char", 3, "unsigned char", 1, -1}},
      {u16, {"unsigned short", 5, "short unsigned int", 2, -1}},
      {i64, {"signed long long", 8, "long long int", 8, -1}},
      {b1, {"boolean", 150, "_Bool", 1, -1}},
      {f4, {"float", 10, "float", 4, -1}},
      {f8, {"double", 11, "double", 8, -1}},
      {f16, {"long long double", 13, "quad", 16, -1}},
      {cplx, {"complex float", 199, "complex float", 0, -1}},
      {addr, {"address, of the unit's size", 15, "code address", 4, -1}},
      {zero, {"signed of size 0", 2, "empty", 0, -1}},
      {large, {"large pointer", 'P', "", 4, i32}},
      {small, {"small pointer", 'O', "", 2, u8}},
      {wide, {"pointer of neither size", 32, "", 8, -1}},
      {void_pointer, {"void pointer", 32, "", 4, -1}},
      {unit_sized, {"pointer of the unit's address size", 'P', "", 4, i32}},
      {typedef_of_int, {"typedef", 'T', "int32", 0, i32}},
      {typedef_of_nothing, {"typedef without target", 199, "nothing", 0, -1}},
      {const_int, {"const", 'n', "", 0, i32}},
      {volatile_int, {"volatile", 'n', "", 0, i32}},
      {const_void, {"const without target", 199, "", 0, -1}},
  };
  for (const auto& [offset, want] : rows) {
    SCOPED_TRACE(want.kind);
    const debug_type_record& t = record_at(offset);
    EXPECT_EQ(t.type_code, want.code);
    EXPECT_EQ(t.name, want.name);
    ASSERT_NE(t.more, nullptr);
    EXPECT_EQ(t.more->byte_size, want.byte_size);
    EXPECT_EQ(t.more->referenced_type, want.target < 0 ? 0 : want.target + 1000);
  }
  EXPECT_EQ(type_at(no_encoding), nullptr);
  const debug_type_record& p = record_at(procedure);
  EXPECT_EQ(p.type_code, std::uint32_t{'X'});
  // The entry has no name and is called by its offset in decimal; the size of 4 checked below is
  // not written in the entry either.
  EXPECT_EQ(p.name, std::to_string(procedure));
  EXPECT_EQ(p.more->return_type, i32 + 1000);
  EXPECT_EQ(p.more->byte_size, 4u);
  // The parameter below the subroutine type is no type of its own.
  EXPECT_EQ(types_.size(), rows.size() + 1);
}

TEST_F(DwarfTypesTest, EqualPointerSizesGiveTheLargePointer) {
  // A 4-byte pointer now matches both settings, and the large one must win: 'P', not 'O'.
  dbinfo::set_small_pointer_size(4);
  dbinfo::set_large_pointer_size(4);
  TypeUnit u;
  const std::uint32_t i32 =
      u.entry(u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
              [](DwarfBytes& b) { b.u8(4).u8(5); });
  const std::uint32_t pointer =
      u.entry(u.declare(tag::pointer, false, {{at::byte_size, DW_FORM_data1}, {at::type, DW_FORM_ref4}}),
              [=](DwarfBytes& b) { b.u8(4).u32(i32); });
  load(u);
  EXPECT_EQ(record_at(pointer).type_code, std::uint32_t{'P'});
}

TEST_F(DwarfTypesTest, EnumerationsKeepSignedValuesAndAnonymousOnesAreNamedByOffset) {
  TypeUnit u;
  // No name and no size: the record takes its offset as name and 4 as size.
  const auto enumeration = u.declare(tag::enumeration, true, {});
  const auto signed_enumerator =
      u.declare(tag::enumerator, false, {{at::name, DW_FORM_string}, {at::const_value, DW_FORM_sdata}});
  const auto byte_enumerator =
      u.declare(tag::enumerator, false, {{at::name, DW_FORM_string}, {at::const_value, DW_FORM_data1}});
  const std::uint32_t anonymous = u.entry(enumeration);
  // Signed LEB128 values of different lengths: -1 takes one byte, -200 two and 300000 three. They
  // are stored as 32-bit words, so -1 becomes 0xFFFFFFFF.
  u.entry(signed_enumerator, [](DwarfBytes& b) { b.str("minus_one").sleb(-1); });
  u.entry(signed_enumerator, [](DwarfBytes& b) { b.str("minus_200").sleb(-200); });
  u.entry(byte_enumerator, [](DwarfBytes& b) { b.str("two").u8(2); });
  u.entry(signed_enumerator, [](DwarfBytes& b) { b.str("big").sleb(300000); });
  u.end_children();
  // Without enumerators the type keeps its name but becomes untyped with a message. That is no
  // load error: load() still expects code 0.
  const std::uint32_t childless = u.entry(
      u.declare(tag::enumeration, false, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}}),
      [](DwarfBytes& b) { b.str("empty").u8(1); });
  load(u);

  const debug_type_record& e = record_at(anonymous);
  EXPECT_EQ(e.type_code, std::uint32_t{'N'});
  EXPECT_EQ(e.name, std::to_string(anonymous));
  EXPECT_EQ(e.more->byte_size, 4u);
  EXPECT_EQ(e.more->names, (std::vector<std::string>{"minus_one", "minus_200", "two", "big"}));
  EXPECT_EQ(e.more->enum_values,
            (dbinfo::dyn_lw_array{0xFFFFFFFFu, static_cast<std::uint32_t>(-200), 2, 300000}));

  EXPECT_EQ(record_at(childless).type_code, 199u);
  EXPECT_EQ(record_at(childless).name, "empty");
  EXPECT_TRUE(said("Error - Enumeration type specifies no enumerators."));
  EXPECT_TRUE(said("Ignoring type and continuing to load"));
}

// A structure of two int members at 0 and 4 whose locations are written in
// one form, as DWARF 2 (blocks), DWARF 3 and 4 (constants) and DWARF 4
// expressions do.
struct LocationForm {
  const char* name;
  std::uint16_t form;
  std::function<void(DwarfBytes&, std::uint8_t)> write;
};

class MemberLocationTest : public DwarfTypesTest, public ::testing::WithParamInterface<LocationForm> {};

// The same structure is built for each form, and the expected record does not depend on the form:
// the reader has to bring a constant and a block to the same words.
TEST_P(MemberLocationTest, StructureMembersHaveNamesTypesAndLocations) {
  TypeUnit u;
  const std::uint32_t i32 =
      u.entry(u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
              [](DwarfBytes& b) { b.u8(4).u8(5); });
  const std::uint32_t s = u.entry(u.declare(tag::structure, true, {{at::byte_size, DW_FORM_data1}}),
                                  [](DwarfBytes& b) { b.u8(8); });
  const auto member = u.declare(
      tag::member, false,
      {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::member_location, GetParam().form}});
  for (const auto& [name, at_offset] : {std::pair{"a", 0}, std::pair{"b", 4}})
    u.entry(member, [&](DwarfBytes& b) {
      b.str(name).u32(i32);
      GetParam().write(b, static_cast<std::uint8_t>(at_offset));
    });
  u.end_children();
  load(u);

  const debug_type_record& t = record_at(s);
  EXPECT_EQ(t.type_code, std::uint32_t{'S'});
  EXPECT_EQ(t.name, std::to_string(s));
  EXPECT_EQ(t.more->byte_size, 8u);
  EXPECT_EQ(t.more->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t.more->member_types, (dbinfo::dyn_lw_array{i32 + 1000, i32 + 1000}));
  // A location is kept as an operation and its operand. The constant 4 must come out as {0x23,
  // 0x04}, just like the block that spells it so.
  EXPECT_EQ(t.more->member_locations, (dbinfo::array_dyn_lw_array{{0x23, 0x00}, {0x23, 0x04}}));
}

// The block forms differ in the length field: one byte, two bytes or ULEB128. Their length of 2 is
// the opcode 0x23 and one operand byte, enough for offsets under 128. data1 and udata write the
// bare offset.
INSTANTIATE_TEST_SUITE_P(
    Forms, MemberLocationTest,
    ::testing::Values(LocationForm{"block1", DW_FORM_block1,
                                   [](DwarfBytes& b, std::uint8_t o) { b.u8(2).u8(0x23).u8(o); }},
                      LocationForm{"block2", DW_FORM_block2,
                                   [](DwarfBytes& b, std::uint8_t o) { b.u16(2).u8(0x23).u8(o); }},
                      LocationForm{"data1", DW_FORM_data1, [](DwarfBytes& b, std::uint8_t o) { b.u8(o); }},
                      LocationForm{"udata", DW_FORM_udata, [](DwarfBytes& b, std::uint8_t o) { b.uleb(o); }},
                      LocationForm{"exprloc", DW_FORM_exprloc,
                                   [](DwarfBytes& b, std::uint8_t o) { b.uleb(2).u8(0x23).u8(o); }}),
    [](const ::testing::TestParamInfo<LocationForm>& info) { return std::string(info.param.name); });

// Five aggregates share code 199 for different reasons, and the memberless union is the exception
// that stays typed with empty lists. The children of one are closed before the next begins, so
// that none becomes nested in another.
TEST_F(DwarfTypesTest, AggregatesThatCannotBeListedAreUntyped) {
  TypeUnit u;
  const std::uint32_t i32 =
      u.entry(u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
              [](DwarfBytes& b) { b.u8(4).u8(5); });
  const auto sized_structure =
      u.declare(tag::structure, true, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}});
  const auto sized_union =
      u.declare(tag::union_, true, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}});
  const auto member =
      u.declare(tag::member, false,
                {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::member_location, DW_FORM_data1}});
  // The target is an int. Only an unnamed member of structure or union type can be called by its
  // offset, so this one spoils its aggregate.
  const auto unnamed_member = u.declare(tag::member, false, {{at::type, DW_FORM_ref4}});
  // A flag is no form for a location, so the reader has to refuse it and not take the 1 as an
  // offset.
  const auto flag_located =
      u.declare(tag::member, false,
                {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::member_location, DW_FORM_flag}});
  const auto named_member =
      u.declare(tag::member, false, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}});

  const std::uint32_t unnamed = u.entry(sized_structure, [](DwarfBytes& b) { b.str("unnamed").u8(8); });
  u.entry(member, [=](DwarfBytes& b) { b.str("a").u32(i32).u8(0); });
  u.entry(unnamed_member, [=](DwarfBytes& b) { b.u32(i32); });
  u.end_children();
  const std::uint32_t flag = u.entry(sized_structure, [](DwarfBytes& b) { b.str("flagged").u8(4); });
  u.entry(flag_located, [=](DwarfBytes& b) { b.str("odd").u32(i32).u8(1); });
  u.end_children();
  // The member is complete, so the missing size alone makes this one untyped.
  const std::uint32_t no_size =
      u.entry(u.declare(tag::structure, true, {{at::name, DW_FORM_string}}), with_name("no size"));
  u.entry(member, [=](DwarfBytes& b) { b.str("a").u32(i32).u8(0); });
  u.end_children();
  // The child is a subprogram, tag 0x2e, so the structure has children but no member.
  const std::uint32_t memberless = u.entry(sized_structure, [](DwarfBytes& b) { b.str("memberless").u8(4); });
  u.entry(u.declare(0x2e, false, {}));
  u.end_children();
  const std::uint32_t union_unnamed = u.entry(sized_union, [](DwarfBytes& b) { b.str("u unnamed").u8(4); });
  u.entry(named_member, [=](DwarfBytes& b) { b.str("whole").u32(i32); });
  u.entry(unnamed_member, [=](DwarfBytes& b) { b.u32(i32); });
  u.end_children();
  const std::uint32_t union_memberless = u.entry(sized_union, [](DwarfBytes& b) { b.str("u empty").u8(4); });
  u.entry(u.declare(0x2e, false, {}));
  u.end_children();
  load(u);

  for (const std::uint32_t offset : {unnamed, flag, no_size, memberless, union_unnamed}) {
    SCOPED_TRACE(record_at(offset).name);
    EXPECT_EQ(record_at(offset).type_code, 199u);
  }
  EXPECT_TRUE(said("Error - Member odd of structure flagged has its location in a form that is not read."));
  const debug_type_record& empty_union = record_at(union_memberless);
  EXPECT_EQ(empty_union.type_code, std::uint32_t{'U'});
  EXPECT_TRUE(empty_union.more->names.empty());
  EXPECT_TRUE(empty_union.more->member_types.empty());
}

// C11 anonymous members, nested as the compiler writes them: a union holding
// an unnamed structure and a structure holding an unnamed union. Each
// anonymous member is named by its offset, so both aggregates are typed and
// the anonymous ones keep their own members.
TEST_F(DwarfTypesTest, AnonymousAggregateMembersAreNamedByTheirOffset) {
  TypeUnit u;
  const std::uint32_t u16 =
      u.entry(u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
              [](DwarfBytes& b) { b.u8(2).u8(7); });
  const auto named_union =
      u.declare(tag::union_, true, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}});
  const auto named_structure =
      u.declare(tag::structure, true, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}});
  const auto anonymous_union = u.declare(tag::union_, true, {{at::byte_size, DW_FORM_data1}});
  const auto anonymous_structure = u.declare(tag::structure, true, {{at::byte_size, DW_FORM_data1}});
  // Structure members carry a location and union members do not, which is why named and unnamed
  // members have two abbreviations each.
  const auto located =
      u.declare(tag::member, false,
                {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::member_location, DW_FORM_data1}});
  const auto in_union = u.declare(tag::member, false, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}});
  const auto unnamed_located =
      u.declare(tag::member, false, {{at::type, DW_FORM_ref4}, {at::member_location, DW_FORM_data1}});
  const auto unnamed_in_union = u.declare(tag::member, false, {{at::type, DW_FORM_ref4}});

  const std::uint32_t mixed = u.entry(named_union, [](DwarfBytes& b) { b.str("mixed").u8(4); });
  u.entry(in_union, [=](DwarfBytes& b) { b.str("raw").u32(u16); });
  // The structure is nested as a child of the union, ahead of the member that refers to it. It is
  // a type of its own and must not appear as a member, so three children give two names.
  const std::uint32_t halves = u.entry(anonymous_structure, [](DwarfBytes& b) { b.u8(4); });
  u.entry(located, [=](DwarfBytes& b) { b.str("low").u32(u16).u8(0); });
  u.entry(located, [=](DwarfBytes& b) { b.str("high").u32(u16).u8(2); });
  // Closes the inner structure; the next call closes the union. Without the first the unnamed
  // member would belong to the structure.
  u.end_children();
  const std::uint32_t halves_member = u.entry(unnamed_in_union, [=](DwarfBytes& b) { b.u32(halves); });
  u.end_children();

  const std::uint32_t tagged = u.entry(named_structure, [](DwarfBytes& b) { b.str("tagged").u8(4); });
  u.entry(located, [=](DwarfBytes& b) { b.str("kind").u32(u16).u8(0); });
  const std::uint32_t either = u.entry(anonymous_union, [](DwarfBytes& b) { b.u8(2); });
  u.entry(in_union, [=](DwarfBytes& b) { b.str("count").u32(u16); });
  u.end_children();
  const std::uint32_t either_member = u.entry(unnamed_located, [=](DwarfBytes& b) { b.u32(either).u8(2); });
  u.end_children();
  load(u);

  const debug_type_record& m = record_at(mixed);
  ASSERT_EQ(m.type_code, std::uint32_t{'U'});
  // The decimal name is the offset of the member, not that of the structure it holds; member_types
  // has the latter plus 1000.
  EXPECT_EQ(m.more->names, (std::vector<std::string>{"raw", std::to_string(halves_member)}));
  EXPECT_EQ(m.more->member_types, (dbinfo::dyn_lw_array{u16 + 1000, halves + 1000}));
  const debug_type_record& h = record_at(halves);
  ASSERT_EQ(h.type_code, std::uint32_t{'S'});
  EXPECT_EQ(h.more->names, (std::vector<std::string>{"low", "high"}));
  EXPECT_EQ(h.more->member_locations, (dbinfo::array_dyn_lw_array{{0x23, 0x00}, {0x23, 0x02}}));

  const debug_type_record& t = record_at(tagged);
  ASSERT_EQ(t.type_code, std::uint32_t{'S'});
  EXPECT_EQ(t.more->names, (std::vector<std::string>{"kind", std::to_string(either_member)}));
  EXPECT_EQ(t.more->member_types, (dbinfo::dyn_lw_array{u16 + 1000, either + 1000}));
  EXPECT_EQ(t.more->member_locations, (dbinfo::array_dyn_lw_array{{0x23, 0x00}, {0x23, 0x02}}));
  EXPECT_EQ(record_at(either).type_code, std::uint32_t{'U'});
}

TEST_F(DwarfTypesTest, ArraysListTheirDimensionsAndTheInnermostElement) {
  TypeUnit u;
  const std::uint32_t i32 =
      u.entry(u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
              [](DwarfBytes& b) { b.u8(4).u8(5); });
  const std::uint32_t byte =
      u.entry(u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
              [](DwarfBytes& b) { b.u8(1).u8(8); });
  const std::uint32_t octet =
      u.entry(u.declare(tag::typedef_, false, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}}),
              [=](DwarfBytes& b) { b.str("octet").u32(byte); });
  // Gives a bound something to refer to; its name is what the record lists for a variable
  // dimension.
  const std::uint32_t n =
      u.entry(u.declare(tag::variable, false, {{at::name, DW_FORM_string}}), with_name("n"));
  const auto array = u.declare(tag::array, true, {{at::type, DW_FORM_ref4}});
  const auto sized_array =
      u.declare(tag::array, true, {{at::type, DW_FORM_ref4}, {at::byte_size, DW_FORM_data1}});
  const auto upper = u.declare(tag::subrange, false, {{at::upper_bound, DW_FORM_data1}});
  const auto count = u.declare(tag::subrange, false, {{at::count, DW_FORM_data1}});
  const auto variable_upper = u.declare(tag::subrange, false, {{at::upper_bound, DW_FORM_ref4}});
  const auto both =
      u.declare(tag::subrange, false, {{at::upper_bound, DW_FORM_data1}, {at::count, DW_FORM_data1}});
  auto bound = [&](std::uint32_t code, std::uint32_t value) {
    u.entry(code, [=](DwarfBytes& b) { code == variable_upper ? b.u32(value) : b.u8(value); });
  };
  auto both_bounds = [&](std::uint8_t upper_bound, std::uint8_t n_count) {
    u.entry(both, [=](DwarfBytes& b) { b.u8(upper_bound).u8(n_count); });
  };

  // Upper bounds are last indexes: 2 and 3 mean 3 and 4 elements, and 3 * 4 * 4 bytes make 48.
  const std::uint32_t matrix = u.entry(array, [=](DwarfBytes& b) { b.u32(i32); });
  bound(upper, 2);
  bound(upper, 3);
  u.end_children();
  const std::uint32_t sized = u.entry(sized_array, [=](DwarfBytes& b) { b.u32(i32).u8(48); });
  bound(upper, 2);
  bound(upper, 3);
  u.end_children();
  // A bound known only at run time leaves the total at 0. Its length slot holds 1 with the
  // variable flag set, and "n" stands beside it.
  const std::uint32_t variable = u.entry(array, [=](DwarfBytes& b) { b.u32(i32); });
  bound(upper, 2);
  bound(variable_upper, n);
  u.end_children();
  // A count is the length itself, 5. The element is followed through the typedef to the byte, so
  // its size is 1 and the total 5.
  const std::uint32_t octets = u.entry(array, [=](DwarfBytes& b) { b.u32(octet); });
  bound(count, 5);
  u.end_children();
  // An array of arrays: rows of the octet array above.
  const std::uint32_t rows = u.entry(array, [=](DwarfBytes& b) { b.u32(octets); });
  bound(upper, 1);
  u.end_children();
  // Upper bound 1 gives length 2 and count 3 gives length 3: one subrange, two dimensions, 2 * 3 *
  // 4 = 24 bytes.
  const std::uint32_t two_bounds = u.entry(array, [=](DwarfBytes& b) { b.u32(i32); });
  both_bounds(1, 3);
  u.end_children();
  load(u);

  struct Row {
    const char* kind;
    std::uint32_t offset;
    std::uint32_t element;
    std::uint32_t element_size;
    std::uint32_t total;
    // This list and the next two run in parallel, one slot per dimension; a fixed dimension has an
    // empty bound name.
    dbinfo::dyn_lw_array lengths;
    dbinfo::dyn_bool_array variable;
    std::vector<std::string> bound_names;
  };
  const std::vector<Row> table = {
      {"two dimensions", matrix, i32, 4, 48, {3, 4}, {false, false}, {"", ""}},
      {"declared size", sized, i32, 4, 48, {3, 4}, {false, false}, {"", ""}},
      {"variable bound", variable, i32, 4, 0, {3, 1}, {false, true}, {"", "n"}},
      {"typedef elements, a count", octets, byte, 1, 5, {5}, {false}, {""}},
      {"array of arrays", rows, byte, 1, 10, {2, 5}, {false, false}, {"", ""}},
      {"upper bound and count", two_bounds, i32, 4, 24, {2, 3}, {false, false}, {"", ""}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.kind);
    const debug_type_record& t = record_at(row.offset);
    EXPECT_EQ(t.type_code, std::uint32_t{'Z'});
    EXPECT_EQ(t.name, std::to_string(row.offset));
    EXPECT_EQ(t.more->element_type, row.element + 1000);
    EXPECT_EQ(t.more->byte_size, row.element_size);
    EXPECT_EQ(t.more->total_size, row.total);
    EXPECT_EQ(t.more->member_types, row.lengths);
    EXPECT_EQ(t.more->dimension_is_variable, row.variable);
    EXPECT_EQ(t.more->names, row.bound_names);
  }
}

TEST_F(DwarfTypesTest, ReferenceLoopsMakeTheTypeUntypedWithAMessage) {
  TypeUnit u;
  const auto typedef_code =
      u.declare(tag::typedef_, false, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}});
  const auto array = u.declare(tag::array, true, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}});
  const auto upper = u.declare(tag::subrange, false, {{at::upper_bound, DW_FORM_data1}});
  // Two typedefs that name each other, and an array of the first.
  const std::uint32_t first = u.next_offset();
  // The first typedef refers forward, so the offset of the second is worked out beforehand: one
  // byte of abbreviation code, two for "a" and its terminator, four for the reference. The name
  // must stay one letter for this sum to hold.
  const std::uint32_t second = first + 1 + 2 + 4;
  u.entry(typedef_code, [=](DwarfBytes& b) { b.str("a").u32(second); });
  u.entry(typedef_code, [=](DwarfBytes& b) { b.str("b").u32(first); });
  const std::uint32_t of_loop = u.entry(array, [=](DwarfBytes& b) { b.str("of_loop").u32(first); });
  u.entry(upper, [](DwarfBytes& b) { b.u8(3); });
  u.end_children();
  // Two arrays whose element types name each other.
  const std::uint32_t x = u.next_offset();
  // The array entry takes 7 bytes, its subrange 2 and the closing zero 1, so y lies 10 after x.
  // Abbreviation codes below 128 fit in one byte.
  const std::uint32_t y = x + 1 + 2 + 4 + 2 + 1;
  u.entry(array, [=](DwarfBytes& b) { b.str("x").u32(y); });
  u.entry(upper, [](DwarfBytes& b) { b.u8(1); });
  u.end_children();
  // A wrong sum would make x refer to something other than the second array, and no loop would be
  // tested, so the offset is checked before that array is written.
  ASSERT_EQ(u.next_offset(), y);
  u.entry(array, [=](DwarfBytes& b) { b.str("y").u32(x); });
  u.entry(upper, [](DwarfBytes& b) { b.u8(1); });
  u.end_children();
  load(u);

  // The search for the innermost element runs in a circle: of_loop goes to the first typedef, the
  // second and back to the first; x goes to y and back to x. The message names the entry met
  // twice.
  for (const std::uint32_t offset : {of_loop, x, y}) EXPECT_EQ(record_at(offset).type_code, 199u);
  // A typedef records the number of its target and is expected to stay typed, even as part of the
  // loop.
  EXPECT_EQ(record_at(first).type_code, std::uint32_t{'T'});
  EXPECT_TRUE(said("Error - Type of_loop refers back to the entry at offset " + std::to_string(first) + "."));
  EXPECT_TRUE(said("Error - Type x refers back to the entry at offset " + std::to_string(x) + "."));
}

TEST_F(DwarfTypesTest, DispatchStepsOverEntriesWithTheirChildren) {
  TypeUnit u;
  const auto scope = u.declare(tag::namespace_, true, {{at::name, DW_FORM_string}});
  const auto class_code =
      u.declare(tag::class_type, true, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}});
  const auto member = u.declare(tag::member, false, {{at::name, DW_FORM_string}});
  const auto base =
      u.declare(tag::base, false, {{at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}});
  const auto structure =
      u.declare(tag::structure, true, {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}});
  const auto block = u.declare(0x0b, true, {});
  // The numbers count entries in document order from the compile unit at 0; closing zeros have no
  // number.
  u.entry(scope, with_name("kv"));                                     // entry 1
  u.entry(class_code, [](DwarfBytes& b) { b.str("Counter").u8(4); });  // 2
  u.entry(member, with_name("value_"));                                // 3
  u.end_children();
  const std::uint32_t inner = u.entry(base, [](DwarfBytes& b) { b.u8(4).u8(7); });  // 4
  u.end_children();
  u.entry(structure, [](DwarfBytes& b) { b.str("s").u8(4); });  // 5
  u.entry(member, with_name("m"));                              // 6
  u.end_children();
  u.entry(block);                                // 7
  u.entry(member, with_name("inside a block"));  // 8
  u.end_children();
  load(u);

  const debug_information_unit_type& unit = elf_reader().dwarf.units.at(0);
  struct Step {
    std::uint32_t entry;
    std::uint32_t next;
  };
  // The namespace, the block and the unit lead to their first child (1 to 2, 7 to 8, 0 to 1),
  // while the class and the structure skip theirs (2 to 4, 5 to 7). Entries without children move
  // on by one.
  for (const Step step :
       {Step{1, 2}, Step{2, 4}, Step{3, 4}, Step{4, 5}, Step{5, 7}, Step{7, 8}, Step{0, 1}}) {
    // index is passed by reference and moved on by the call, so a copy is handed in and compared
    // afterwards.
    std::uint32_t index = step.entry;
    process_debug_entry(unit.abbreviation_table, unit.entries.at(index).abbreviation, 0, index);
    EXPECT_EQ(index, step.next) << "from entry " << step.entry;
  }
  // A namespace is walked into (its functions and variables are entered); a
  // class is stepped over. The second pass reaches a type inside a namespace.
  EXPECT_EQ(record_at(inner).type_code, 7u);
  EXPECT_TRUE(type_pass());
}

TEST_F(DwarfTypesTest, EntryNamesByOffsetPassOverUnitsWithoutEntries) {
  DwarfBytes abbrev;
  // Built by hand because TypeUnit makes one unit with an entry in it, and this test needs a unit
  // with none. Abbreviation 1 has a name, 2 has no attributes.
  abbrev.uleb(1).uleb(tag::variable).u8(0).uleb(at::name).uleb(DW_FORM_string).uleb(0).uleb(0);
  // The first two zeros after the children flag end the attribute list and the third ends the
  // table.
  abbrev.uleb(2).uleb(tag::variable).u8(0).uleb(0).uleb(0).uleb(0);
  DwarfBytes empty_unit;
  empty_unit.u16(4).u32(0).u8(4);
  DwarfBytes named;
  named.u16(4).u32(0).u8(4).uleb(1).str("count").uleb(2);
  DwarfBytes info;
  info.unit32(empty_unit).unit32(named);
  // load() is not used, as it takes a TypeUnit. The names are looked up on the opened file without
  // analysing the entries.
  dbinfo::set_load_file_name(file_of(
      write_elf(elf_with({debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info)}))));
  open_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  ASSERT_TRUE(elf_reader().dwarf.units.at(0).entries.empty());
  // A 4-byte length and 7 bytes of version, abbreviation offset and address size make 11 per unit
  // header. The empty unit ends at 11 and the first entry of the next lies at 22.
  const std::uint32_t first = 11 + 11;
  // One byte of code and six for "count" with its terminator: 22 + 7 = 29, which is also the name
  // expected for the unnamed entry.
  const std::uint32_t second = first + 1 + 6;
  ShortStr255 name;
  get_entry_name_at_offset(name, first);
  EXPECT_EQ(name.view(), "count");
  get_entry_name_at_offset(name, second);
  EXPECT_EQ(name.view(), std::to_string(second));
  // Offset 5 lies in a unit header, where no entry starts. The variable still holds "29", so the
  // call has to clear it.
  get_entry_name_at_offset(name, 5);
  EXPECT_EQ(name.view(), "");
}

}  // namespace
}  // namespace kv::elf::testing
