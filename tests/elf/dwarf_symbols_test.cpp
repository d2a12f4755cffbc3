// The symbol and scope branches on a hand-assembled unit, read through the
// module's read-debug-information routine: the unit's range, functions with
// their procedure types and address entries, variables of every storage kind
// with their scopes, a location list, the address index without register
// variables, and the entry-point report that ends the load.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dwarf_type_builder.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/engine/command_runner.h"

namespace kv::elf::testing {
namespace {

using dbinfo::debug_symbol_record;

// Builds small DWARF units byte by byte, writes them into ELF files and checks the records that
// loading them leaves behind. A unit is made by declaring an abbreviation and then adding entries
// whose callbacks write the attribute bytes in exactly the declared order and width, so the two
// must change together. The fixture's load() opens the file, reads its debug information and
// collects the symbols by name and the address index by address. Tests compare these with values
// worked out from the bytes; an entry's type number is its offset in the unit plus 1000.
constexpr std::uint8_t kNone = dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE);
constexpr std::uint8_t kRegLocal = dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_REG_LOCAL);
constexpr std::uint8_t kRegNonLocal = dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_REG_NON_LOCAL);

// Keeps command lines instead of running them. Each is copied into a string, since the view need
// not outlive the call.
class RecordingRunner final : public engine::CommandRunner {
 public:
  void execute_command_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// The unit: "s.c" at 0x1000..0x11FF; a global; function f at 0x1100..0x113F
// (frame base DW_OP_call_frame_cfa) with a parameter, register variables, a
// static, a block, a variable without location, one whose scope starts
// later and one with a list; a declaration; an inlined call without a name.
struct SymbolUnit {
  // A high_pc in a data form is a length, not an address: 0x1000 + 0x200 is the first address past
  // the unit, so its last is 0x11FF.
  TypeUnit unit{{{at::name, DW_FORM_string}, {at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}},
                [](DwarfBytes& b) { b.str("s.c").u32(0x1000).u32(0x200); }};
  // These three are entry offsets as unit.entry returns them. They serve as DW_FORM_ref4 operands
  // and as the base of the type numbers the tests expect.
  std::uint32_t int_type = 0;
  std::uint32_t f = 0;
  std::uint32_t inlined = 0;
  // The content of .debug_loc. It is read only when elf() is called, so a test can replace it
  // after construction.
  DwarfBytes loc;

  // The order of the calls is the tree: an entry declared with children takes in what follows
  // until its end_children, and a variable's scope comes from the entry it lies in.
  SymbolUnit() {
    const auto base = unit.declare(
        tag::base, false,
        {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}});
    int_type = unit.entry(base, [](DwarfBytes& b) { b.str("int").u8(4).u8(5); });
    const auto located =
        unit.declare(tag::variable, false,
                     {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::location, DW_FORM_exprloc}});
    const auto external = unit.declare(
        tag::variable, false,
        {{at::name, DW_FORM_string}, {at::external, DW_FORM_flag_present}, {at::location, DW_FORM_exprloc}});
    const auto parameter =
        unit.declare(tag::parameter, false, {{at::name, DW_FORM_string}, {at::location, DW_FORM_exprloc}});
    // Here the location is an offset into .debug_loc instead of an expression in the entry.
    const auto listed =
        unit.declare(tag::variable, false, {{at::name, DW_FORM_string}, {at::location, DW_FORM_sec_offset}});
    const auto bare = unit.declare(tag::variable, false, {{at::name, DW_FORM_string}});
    // Writes a name, a type if asked for, and the expression after its length. The typed argument
    // must be true exactly when the abbreviation has a type attribute, as only "located" does
    // here; otherwise the reader would take the following bytes for the wrong attributes.
    auto variable = [&](std::uint32_t code, const char* name, Bytes expression, bool typed = false) {
      unit.entry(code, [=, this](DwarfBytes& b) {
        b.str(name);
        if (typed) b.u32(int_type);
        b.uleb(expression.size()).raw(expression);
      });
    };
    // DW_OP_addr (0x03) with the little-endian address 0x20000000.
    variable(located, "g", {0x03, 0x00, 0x00, 0x00, 0x20}, true);
    // The code is 0x1100 with length 0x40, so it ends at 0x113F. The uleb(1) is the length of the
    // one-byte frame base expression.
    f = unit.entry(
        unit.declare(tag::subprogram, true,
                     {{at::name, DW_FORM_string},
                      {at::type, DW_FORM_ref4},
                      {at::low_pc, DW_FORM_addr},
                      {at::high_pc, DW_FORM_data4},
                      {at::frame_base, DW_FORM_exprloc}}),
        [this](DwarfBytes& b) { b.str("f").u32(int_type).u32(0x1100).u32(0x40).uleb(1).u8(0x9c); });
    // DW_OP_fbreg with operand 0x74, which is -12 as signed LEB128.
    variable(parameter, "p", {0x91, 0x74});
    // The opcodes from 0x50 on name a register directly, so 0x54 is register 4.
    variable(located, "r", {0x54}, true);
    // Register 5. The external flag is what makes it a non-local register variable, in contrast to
    // "r".
    variable(external, "e", {0x55});
    // A fixed address like that of "g", but inside the function, which makes it a local at a fixed
    // address.
    variable(located, "s", {0x03, 0x10, 0x00, 0x00, 0x20}, true);
    // The block covers 0x1110 to 0x111F, and "b" takes this range as its scope instead of the
    // function's.
    unit.entry(
        unit.declare(tag::lexical_block, true, {{at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}}),
        [](DwarfBytes& b) { b.u32(0x1110).u32(0x10); });
    variable(parameter, "b", {0x91, 0x70});
    // Closes the block only; the entries that follow are children of f again and get its scope.
    unit.end_children();
    unit.entry(bare, [](DwarfBytes& b) { b.str("gone"); });
    // The start scope counts from the function's low_pc: 0x1100 + 0x10 gives 0x1110, while the end
    // stays at 0x113F. 0x56 is register 6.
    unit.entry(
        unit.declare(
            tag::variable, false,
            {{at::name, DW_FORM_string}, {at::start_scope, DW_FORM_data1}, {at::location, DW_FORM_exprloc}}),
        [](DwarfBytes& b) { b.str("late").u8(0x10).uleb(1).u8(0x56); });
    unit.entry(listed, [](DwarfBytes& b) { b.str("listed").u32(0); });
    // Without a name the symbol is named by this entry's offset in decimal, which is why the
    // offset is kept.
    inlined = unit.entry(
        unit.declare(tag::inlined, false, {{at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}}),
        [](DwarfBytes& b) { b.u32(0x1120).u32(0x8); });
    // Closes f, so that the declaration below stands at unit level and has the unit's scope.
    unit.end_children();
    unit.entry(unit.declare(tag::subprogram, false, {{at::name, DW_FORM_string}}),
               [](DwarfBytes& b) { b.str("decl"); });
    // reg0 at 0x1100..0x110F, then fbreg -20 up to 0x113F.
    loc.u32(0x100).u32(0x110).u16(1).u8(0x50);
    // Bounds count from the unit's low_pc and the end is exclusive: 0x110 and 0x140 give 0x1110 to
    // 0x113F. The 16-bit number is the expression's length, and 0x6c is -20 as signed LEB128.
    loc.u32(0x110).u32(0x140).u16(2).u8(0x91).u8(0x6c);
    // A pair of zeros ends the list.
    loc.u32(0).u32(0);
  }

  ElfPlan elf() const {
    ElfPlan plan = unit.elf({debug_section(".debug_loc", loc)});
    // An odd address, as Thumb code has it; the entry-point report prints it unchanged.
    plan.entry = 0x1101;
    return plan;
  }
};

class DwarfSymbolsTest : public ElfFixture {
 protected:
  DwarfSymbolsTest() : runner_(recorded_) {}
  ~DwarfSymbolsTest() override { close_elf_file(); }

  // A failed assertion here leaves only this method, so the calling test goes on with whatever the
  // maps hold by then.
  void load(const ElfPlan& plan) {
    dbinfo::set_load_file_name(file_of(write_elf(plan)));
    open_elf_file();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    read_elf_debug_information();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    // A later symbol of the same name replaces an earlier one. Tests that care about duplicates
    // have to walk all_symbols() themselves.
    for (debug_symbol_record* s : all_symbols()) symbols_[s->name] = s;
    for (auto* a = dbinfo::get_address_list_head(); a != nullptr; a = a->higher)
      indexed_[a->address].push_back(a->symbol->name);
  }
  // For an unknown name this records a failure and returns an empty record, so callers can read
  // its fields without a null check.
  const debug_symbol_record& symbol(const std::string& name) const {
    static const debug_symbol_record none{};
    const auto found = symbols_.find(name);
    EXPECT_NE(found, symbols_.end()) << "no symbol " << name;
    return found != symbols_.end() ? *found->second : none;
  }

  // Declared before runner_, which is constructed from it, so that it exists first and is
  // destroyed last.
  RecordingRunner recorded_;
  engine::ScopedCommandRunner runner_;
  std::map<std::string, debug_symbol_record*> symbols_;
  // Names per address in index order, since several symbols can share one address.
  std::map<std::uint32_t, std::vector<std::string>> indexed_;
};

struct Expected {
  std::string name;
  std::uint8_t major;
  std::uint8_t minor;
  std::uint32_t scope_start;
  std::uint32_t scope_end;
  // What this holds depends on the kind: an address for code and fixed storage, a register number
  // for register variables, and 0 where the place is worked out from an expression or a list.
  std::int32_t address;
};

TEST_F(DwarfSymbolsTest, EachEntryBecomesItsSymbol) {
  const SymbolUnit u;
  load(u.elf());
  const debug_information_unit_type& unit = elf_reader().dwarf.units.at(0);
  EXPECT_EQ(unit.low_pc, 0x1000u);
  EXPECT_EQ(unit.high_pc, 0x11FFu);
  EXPECT_EQ(unit.name, "s.c");
  // The unit has no statement list attribute, and -1 stands for that.
  EXPECT_EQ(unit.statement_list_offset, -1);

  const std::string inlined_name = std::to_string(u.inlined);
  // A function's scope is where it is visible, not its own code: f spans the unit, and the inlined
  // call spans f although its code is at 0x1120. Scope ends are the last address inside.
  const std::vector<Expected> rows = {
      {"g", dbinfo::MAJOR_ATTR_GLOBAL_VAR, kNone, 0x1000, 0x11FF, 0x20000000},
      {"f", dbinfo::MAJOR_ATTR_FUNCTION, kNone, 0x1000, 0x11FF, 0x1100},
      {"p", dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR, kNone, 0x1100, 0x113F, 0},
      {"r", dbinfo::MAJOR_ATTR_REG_VAR, kRegLocal, 0x1100, 0x113F, 4},
      {"e", dbinfo::MAJOR_ATTR_REG_VAR, kRegNonLocal, 0x1100, 0x113F, 5},
      {"s", dbinfo::MAJOR_ATTR_LOCAL_VAR_FIXED_ADDR, kNone, 0x1100, 0x113F, 0x20000010},
      {"b", dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR, kNone, 0x1110, 0x111F, 0},
      {"listed", dbinfo::MAJOR_ATTR_MIXED, kRegLocal, 0x1100, 0x113F, 0},
      {"late", dbinfo::MAJOR_ATTR_REG_VAR, kRegLocal, 0x1110, 0x113F, 6},
      {inlined_name, dbinfo::MAJOR_ATTR_FUNCTION, kNone, 0x1100, 0x113F, 0x1120},
      {"decl", dbinfo::MAJOR_ATTR_FUNCTION, kNone, 0x1000, 0x11FF, 0},
  };
  for (const Expected& row : rows) {
    SCOPED_TRACE(row.name);
    const debug_symbol_record& s = symbol(row.name);
    EXPECT_EQ(s.major_attribute, row.major);
    EXPECT_EQ(s.minor_attribute, row.minor);
    EXPECT_EQ(s.scope_start, row.scope_start);
    EXPECT_EQ(s.scope_end, row.scope_end);
    EXPECT_EQ(s.address, row.address);
  }
  // A variable without a location makes no symbol at all.
  EXPECT_EQ(symbols_.count("gone"), 0u);
  EXPECT_EQ(symbol("g").type_number, u.int_type + 1000);
  EXPECT_EQ(symbol("f").type_number, u.f + 1000);

  // The frame-base-relative parameter keeps both expressions for run time.
  const debug_symbol_record& p = symbol("p");
  ASSERT_NE(p.more, nullptr);
  EXPECT_EQ(p.more->bytes, (Bytes{0x91, 0x74}));
  EXPECT_EQ(p.more->address_size, 4);
  ASSERT_NE(p.extra_info, nullptr);
  EXPECT_EQ(p.extra_info->bytes, (Bytes{0x9c}));

  const debug_symbol_record& listed = symbol("listed");
  // The two entries of .debug_loc, turned into absolute addresses with inclusive ends: 0x1000 +
  // 0x100 up to 0x1000 + 0x110 - 1 for the first.
  ASSERT_EQ(listed.location_list.size(), 2u);
  EXPECT_EQ(listed.location_list[0].kind, 2u);
  EXPECT_EQ(listed.location_list[0].range_start, 0x1100u);
  EXPECT_EQ(listed.location_list[0].range_end, 0x110Fu);
  EXPECT_EQ(listed.location_list[1].kind, 98u);
  EXPECT_EQ(listed.location_list[1].range_start, 0x1110u);
  EXPECT_EQ(listed.location_list[1].range_end, 0x113Fu);
  EXPECT_EQ(listed.location_list[1].location_expression, (Bytes{0x91, 0x6c}));
  // The function's frame base is kept beside the entry's own expression, because an offset from
  // the frame means nothing without it.
  EXPECT_EQ(listed.location_list[1].frame_base_expression, (Bytes{0x9c}));
  EXPECT_EQ(listed.location_list[1].address_size, 4u);
}

// A prototype, the abstract instance of an inlined function and the
// declaration a C++ definition points to have no code: none of them is a
// function symbol. A concrete instance and a definition take the name and
// type their origin gives, and a namespace's functions are entered.
TEST_F(DwarfSymbolsTest, OnlyCodeMakesFunctionsAndOriginsGiveNamesAndTypes) {
  TypeUnit u{{{at::name, DW_FORM_string}, {at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}},
             [](DwarfBytes& b) { b.str("o.cpp").u32(0x2000).u32(0x400); }};
  const std::uint32_t int_type = u.entry(
      u.declare(tag::base, false,
                {{at::name, DW_FORM_string}, {at::byte_size, DW_FORM_data1}, {at::encoding, DW_FORM_data1}}),
      [](DwarfBytes& b) { b.str("int").u8(4).u8(5); });
  // DW_FORM_flag_present takes no bytes in the entry, so the callback writes only the name and the
  // type.
  const std::uint32_t prototype = u.entry(
      u.declare(
          tag::subprogram, false,
          {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::declaration, DW_FORM_flag_present}}),
      [=](DwarfBytes& b) { b.str("defined_later").u32(int_type); });
  const std::uint32_t abstract =
      u.entry(u.declare(tag::subprogram, true,
                        {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}, {at::inline_, DW_FORM_data1}}),
              [=](DwarfBytes& b) { b.str("inlined_too").u32(int_type).u8(3); });
  // Has no location; its offset is kept for the concrete parameter, which refers back to it for
  // name and type.
  const std::uint32_t abstract_x =
      u.entry(u.declare(tag::parameter, false, {{at::name, DW_FORM_string}, {at::type, DW_FORM_ref4}}),
              [=](DwarfBytes& b) { b.str("x").u32(int_type); });
  u.end_children();
  // Neither a name nor a type: both must come through the origin.
  const auto concrete_code = u.declare(
      tag::subprogram, true,
      {{at::abstract_origin, DW_FORM_ref4}, {at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}});
  u.entry(concrete_code, [=](DwarfBytes& b) { b.u32(abstract).u32(0x2100).u32(0x20); });
  // The concrete "x" adds only its place, register 0.
  u.entry(u.declare(tag::parameter, false,
                    {{at::abstract_origin, DW_FORM_ref4}, {at::location, DW_FORM_exprloc}}),
          [=](DwarfBytes& b) { b.u32(abstract_x).uleb(1).u8(0x50); });
  u.end_children();
  // The definition has code but no name, and takes that from the prototype it refers to.
  u.entry(u.declare(
              tag::subprogram, false,
              {{at::specification, DW_FORM_ref4}, {at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}}),
          [=](DwarfBytes& b) { b.u32(prototype).u32(0x2200).u32(0x10); });
  u.entry(u.declare(tag::namespace_, true, {{at::name, DW_FORM_string}}), [](DwarfBytes& b) { b.str("ns"); });
  u.entry(u.declare(tag::subprogram, false,
                    {{at::name, DW_FORM_string}, {at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}}),
          [](DwarfBytes& b) { b.str("in_ns").u32(0x2300).u32(0x10); });
  u.end_children();
  load(u.elf());

  // The fixture's symbols_ keeps one record per name and would hide a second, so the records are
  // grouped afresh here.
  std::map<std::string, std::vector<const debug_symbol_record*>> by_name;
  for (const debug_symbol_record* s : all_symbols()) by_name[s->name].push_back(s);
  for (const auto& [name, address] : std::vector<std::pair<std::string, std::int32_t>>{
           {"defined_later", 0x2200}, {"inlined_too", 0x2100}, {"in_ns", 0x2300}}) {
    SCOPED_TRACE(name);
    // A count of one shows that the prototype and the abstract instance added no function of their
    // own.
    ASSERT_EQ(by_name[name].size(), 1u) << "one function, at its code";
    EXPECT_EQ(by_name[name].front()->major_attribute, dbinfo::MAJOR_ATTR_FUNCTION);
    EXPECT_EQ(by_name[name].front()->address, address);
  }
  ASSERT_EQ(by_name["x"].size(), 1u);
  EXPECT_EQ(by_name["x"].front()->type_number, int_type + 1000);
  EXPECT_EQ(by_name["x"].front()->major_attribute, dbinfo::MAJOR_ATTR_REG_VAR);
  const dbinfo::debug_type_record* procedure =
      dbinfo::find_type_record(by_name["inlined_too"].front()->type_number);
  ASSERT_NE(procedure, nullptr);
  // The concrete entry has no type attribute, so this return type can only come from the abstract
  // instance.
  EXPECT_EQ(procedure->more->return_type, int_type + 1000);
}

TEST_F(DwarfSymbolsTest, FunctionsAreProcedureTypesOfTheirSize) {
  const SymbolUnit u;
  load(u.elf());
  const dbinfo::debug_type_record* f = nullptr;
  const dbinfo::debug_type_record* decl = nullptr;
  for (const dbinfo::debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next) {
    if (t->name == "f") f = t;
    if (t->name == "decl") decl = t;
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type_code, dbinfo::type_code::procedure);
  // The length from high_pc, 0x1140 - 0x1100.
  EXPECT_EQ(f->more->byte_size, 0x40u);
  EXPECT_EQ(f->more->return_type, u.int_type + 1000);
  ASSERT_NE(decl, nullptr);
  // A declaration has no code range, and its procedure type is expected to have size 4.
  EXPECT_EQ(decl->more->byte_size, 4u);
}

TEST_F(DwarfSymbolsTest, TheAddressIndexHoldsStorageAndCodeButNoRegisterNumbers) {
  const SymbolUnit u;
  load(u.elf());
  // Left out are register variables, frame-relative ones, the one with a list, and the
  // declaration, whose address is 0.
  const std::map<std::uint32_t, std::vector<std::string>> expected = {
      {0x1100, {"f"}}, {0x1120, {std::to_string(u.inlined)}}, {0x20000000, {"g"}}, {0x20000010, {"s"}}};
  EXPECT_EQ(indexed_, expected);
  dbinfo::build_address_tree();
  // 4 and 5 are the register numbers of "r" and "e"; had they been indexed, a lookup of these low
  // addresses would wrongly find a variable.
  EXPECT_EQ(dbinfo::find_address_record(4), nullptr);
  EXPECT_EQ(dbinfo::find_address_record(5), nullptr);
  EXPECT_EQ(dbinfo::find_address_record(0), nullptr);
}

TEST_F(DwarfSymbolsTest, ABrokenListStopsOnlyItsVariable) {
  SymbolUnit u;
  u.loc = DwarfBytes();
  // The entry claims an expression of 40 bytes, but the section ends after one.
  u.loc.u32(0x100).u32(0x110).u16(40).u8(0x50);
  load(u.elf());
  EXPECT_EQ(symbols_.count("listed"), 0u);
  // The declaration comes after the variable with the broken list, so finding it shows that
  // reading went on.
  EXPECT_EQ(symbol("decl").major_attribute, dbinfo::MAJOR_ATTR_FUNCTION);
  EXPECT_TRUE(
      output_has("The location list at offset $00000000 of .debug_loc is cut off by the end of the section"))
      << output_text();
}

// Subprograms with DW_AT_ranges and no DW_AT_low_pc, in a unit at 0x1000
// whose lists count from it: "split" lists its entry part before a part
// below it, "rebased" has a base-address selection, "empty" lists no range,
// and the list of "past_the_section" lies beyond the section.
struct RangesUnit {
  TypeUnit unit{{{at::name, DW_FORM_string}, {at::low_pc, DW_FORM_addr}, {at::high_pc, DW_FORM_data4}},
                [](DwarfBytes& b) { b.str("r.c").u32(0x1000).u32(0x4000); }};
  DwarfBytes ranges;

  RangesUnit() {
    const auto listed =
        unit.declare(tag::subprogram, false, {{at::name, DW_FORM_string}, {at::ranges, DW_FORM_sec_offset}});
    // Takes the section's current size as the list's offset before adding to it. The callback
    // copies that offset, and the name pointer must be valid when the entry is written.
    auto list = [&](const char* name, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
      const std::uint32_t offset = static_cast<std::uint32_t>(ranges.size());
      unit.entry(listed, [=](DwarfBytes& b) { b.str(name).u32(offset); });
      for (const auto& [start, end] : entries) ranges.u32(start).u32(end);
      ranges.u32(0).u32(0);
    };
    // The first range starts at 0x1000 + 0x180 = 0x1180 and is the one expected, although the
    // second, at 0x1040, is lower.
    list("split", {{0x180, 0x1A0}, {0x40, 0x50}});
    // The first pair is empty and skipped. A start of 0xFFFFFFFF selects a new base, 0x3000, so
    // the last pair means 0x3010 to 0x302F.
    list("rebased", {{0x20, 0x20}, {0xFFFFFFFF, 0x3000}, {0x10, 0x30}});
    // Start equals end, so the function has no code to be placed at.
    list("empty", {{0x60, 0x60}});
    // The three lists take 72 bytes, so offset 0x1000 is far beyond the section.
    unit.entry(listed, [](DwarfBytes& b) { b.str("past_the_section").u32(0x1000); });
  }
};

TEST_F(DwarfSymbolsTest, AFunctionOfRangesAloneIsAtTheStartOfItsFirstRange) {
  const RangesUnit u;
  load(u.unit.elf({debug_section(".debug_ranges", u.ranges)}));
  struct Row {
    const char* name;
    std::int32_t address;
    std::uint32_t size;
  };
  // The size is that of the first range alone: 0x20 for "split", not the 0x30 of both its parts.
  for (const Row& row : {Row{"split", 0x1180, 0x20}, Row{"rebased", 0x3010, 0x20}}) {
    SCOPED_TRACE(row.name);
    const debug_symbol_record& s = symbol(row.name);
    EXPECT_EQ(s.major_attribute, dbinfo::MAJOR_ATTR_FUNCTION);
    EXPECT_EQ(s.address, row.address);
    const dbinfo::debug_type_record* procedure = dbinfo::find_type_record(s.type_number);
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->more->byte_size, row.size);
    EXPECT_EQ(indexed_[static_cast<std::uint32_t>(row.address)], std::vector<std::string>{row.name});
  }
  EXPECT_EQ(symbols_.count("empty"), 0u);
  EXPECT_EQ(symbols_.count("past_the_section"), 0u);
  // A function without a usable range must not end up in the index at address 0 either.
  EXPECT_EQ(indexed_.count(0), 0u);
}

TEST_F(DwarfSymbolsTest, WithoutARangesSectionAFunctionOfRangesAloneIsNotEntered) {
  const RangesUnit u;
  load(u.unit.elf());
  // The message reads the first symbol, which exists whenever it is printed, since that happens
  // only if the map is not empty.
  EXPECT_TRUE(symbols_.empty()) << symbols_.begin()->first;
}

TEST_F(DwarfSymbolsTest, TheEntryPointIsSaidOrTheCommandsSetThePc) {
  const SymbolUnit u;
  dbinfo::set_set_pc_on_load(false);
  load(u.elf());
  EXPECT_TRUE(
      output_has("Entry point of application is address $00001101. Use PC command to point execution "
                 "pointer to this address."))
      << output_text();
  EXPECT_TRUE(recorded_.lines.empty());
  // The second half loads again in the same test, so the first file is closed before that.
  close_elf_file();

  dbinfo::set_set_pc_on_load(true);
  dbinfo::set_load_file_name(file_of(write_elf(u.elf())));
  open_elf_file();
  read_elf_debug_information();
  // Compares the whole list, so number, order and text of the commands all count. It was still
  // empty after the first load, so both lines come from this one.
  EXPECT_EQ(
      recorded_.lines,
      (std::vector<std::string>{
          "pc 00001101   ;Setting PC to Elf/Dwarf entry point of application.",
          "REM           ;Use the \"Gotil main\" command to run to the \"main\" routine. Requires debug "
          "information."}));
}

TEST_F(DwarfSymbolsTest, AFileWithoutDebugInformationStillReportsItsEntryPoint) {
  dbinfo::set_set_pc_on_load(false);
  ElfPlan plan = elf_with({});
  plan.entry = 0x401;
  dbinfo::set_load_file_name(file_of(write_elf(plan)));
  open_elf_file();
  read_elf_debug_information();
  // Missing debug information is only a warning: the error code stays 0 and the load goes on to
  // the entry-point report.
  EXPECT_EQ(dbinfo::get_load_error_code(), 0);
  EXPECT_TRUE(output_has("WARNING - ELF file does not contain DWARF 2.0 debug_abbrev section"))
      << output_text();
  EXPECT_TRUE(output_has("Entry point of application is address $00000401.")) << output_text();
  EXPECT_EQ(dbinfo::get_symbol_list_head(), nullptr);
}

}  // namespace
}  // namespace kv::elf::testing
