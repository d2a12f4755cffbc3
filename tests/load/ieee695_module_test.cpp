// Format module 2 through the front end, with files from the test writer:
// the header check, the data part's blocks, the debug and external parts,
// and crafted records that must fail with an error naming them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_records_view.h"
#include "ieee695_writer.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/load/ieee695_module.h"
#include "kv/load/load_front_end.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

using namespace ieee695;
using Blocks = std::vector<std::pair<std::uint32_t, std::size_t>>;

// The scope end of a symbol that is visible at all addresses; its scope start is 0.
constexpr std::uint32_t kEverywhere = 0xFFFFFFFFu;

class Ieee695Module : public LoadFixture {
 protected:
  // Keeps the path in the fixture, because tests look for it in the detection message.
  bool load(const Module& module, load_type type = load_type::Load_All) {
    path = write("demo.695", module.file());
    return load_file(path, type);
  }
  std::string path;
};

// Where the writer's ASWn record starts: after MB ("ARM", "demo") and AD,
// each ASW of 8 bytes.
std::size_t part_pointer_record(std::size_t n) { return 14 + 8 * n; }

// The debug and external parts stay empty, so the writer leaves them out and sets their pointers
// to 0.
Module with_data(Bytes data) {
  Module m;
  m.data_part = std::move(data);
  return m;
}

// The one byte at 0x100 gives the file valid object data, which tests of failing debug parts then
// expect to be removed again.
Module with_debug(Bytes debug) {
  Module m = with_data(join({asp(1, 0x100), ld({{1}})}));
  m.debug_part = std::move(debug);
  return m;
}

// Compares the block list as well as the image, because blocks split in another way could give the
// same bytes. Addresses follow on from the block before: 100 bytes at 0x2000 put the next segment
// at 0x2064, and an RE 1 on {1, 2} at 0x3000 puts the copy at 0x3002 and the segment {3} at
// 0x3004.
TEST_F(Ieee695Module, TheDataPartBecomesBlocks) {
  struct Case {
    const char* what;
    Bytes data;
    Blocks blocks;
    Image image;
  };
  const Bytes sixteen = pattern(16);
  const std::vector<Case> cases = {
      {"RE 3 stages the next block four times at following addresses",
       join({asp(1, 0x1000), re(3), ld({sixteen})}),
       {{0x1000, 16}, {0x1010, 16}, {0x1020, 16}, {0x1030, 16}},
       [&] {
         Image i;
         // RE 3 means the block and three copies, 4 * 16 = 64 bytes, so the addresses run from
         // 0x1000 up to 0x1040.
         for (std::uint32_t a = 0x1000; a < 0x1040; a += 16) i.merge(image_of(a, sixteen));
         return i;
       }()},
      {"two segments of one LD record follow each other",
       join({asp(1, 0x2000), ld({pattern(100), pattern(20, 7)})}),
       {{0x2000, 100}, {0x2064, 20}},
       [] {
         Image i = image_of(0x2000, pattern(100));
         i.merge(image_of(0x2064, pattern(20, 7)));
         return i;
       }()},
      {"an RE repeats only the first segment of a record with two",
       join({asp(1, 0x3000), re(1), ld({{1, 2}, {3}})}),
       {{0x3000, 2}, {0x3002, 2}, {0x3004, 1}},
       [] {
         Image i = image_of(0x3000, {1, 2, 1, 2, 3});
         return i;
       }()},
      {"an expression yields its first number; 0x80 is zero",
       join({sb(1), join({{0xE2, letter('P')}, {0x80}, expression({0x40, 0x99, 0x1234})}), ld({{9}})}),
       {{0x40, 1}},
       image_of(0x40, {9})},
      {"a segment of no bytes is passed over",
       join({asp(1, 0x600), ld({{}, {7}}), ld({{}}), ld({{8}})}),
       {{0x600, 1}, {0x601, 1}},
       image_of(0x600, {7, 8})},
      {"an ASG record ends the object data",
       join({asp(1, 0x500), ld({{5}}), asg(0x501), ld({{6}})}),
       {{0x500, 1}},
       image_of(0x500, {5})},
  };
  // The cases share one database. A load empties it first, so the exact comparisons hold without a
  // reset in between.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(load(with_data(c.data))) << output_text();
    EXPECT_EQ(object_blocks(), c.blocks);
    EXPECT_EQ(object_image(), c.image);
  }
  // The output is not cleared between cases, so these lines may come from any of them. The start
  // address is that of the ASG record in the last case.
  EXPECT_TRUE(output_has("Note - Execution start record found. Start address = $00000501"));
  EXPECT_TRUE(output_has(path + " detected as file type 'IEEE695'."));
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::IEEE695);
}

TEST_F(Ieee695Module, ANameWithoutTheExtensionFindsTheFileWithIt) {
  const std::string file = write("prog.695", with_data(join({asp(1, 0x10), ld({{1, 2}})})).file());
  // Cuts the four characters of ".695" off the name.
  ASSERT_TRUE(load_file(file.substr(0, file.size() - 4), load_type::Load_All)) << output_text();
  EXPECT_EQ(object_image(), image_of(0x10, {1, 2}));
}

// Builds whole files and then spoils them: two through the extension part, two by changing bytes
// of the finished header.
TEST_F(Ieee695Module, AHeaderThatDoesNotHoldIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    Bytes file;
    const char* text;
  };
  Module relocatable = with_data(ld({{1}}));
  relocatable.extension_part = object_format(2);
  Module unknown_record = with_data(ld({{1}}));
  unknown_record.extension_part = join({{0xF7}, object_format(1)});
  Bytes no_data_part = with_data(ld({{1}})).file();
  // A pointer record is E2, W, its index, the count byte 84 and four bytes of value. Bytes 4 to 7
  // are therefore the value, and clearing them in record 5, which starts at 14 + 8 * 5 = 54, takes
  // the data part away.
  for (std::size_t i = 4; i < 8; ++i) no_data_part[part_pointer_record(5) + i] = 0;
  Bytes part_nine = with_data(ld({{1}})).file();
  // Byte 2 of a pointer record is its index. Record 7 now calls itself 8, so the header no longer
  // has a pointer 7.
  part_nine[part_pointer_record(7) + 2] = 8;
  const std::vector<Case> cases = {
      {"relocatable", relocatable.file(), "ERROR - Not an ABSOLUTE 695 file, can not be loaded."},
      {"a record the extension part does not know", unknown_record.file(),
       "ERROR - Invalid 695 header, Invalid Expansion File Part."},
      {"no data part", no_data_part, "ERROR - Invalid 695 header, null Expansion or Data File Part."},
      {"part pointer 8", part_nine, "ERROR - Invalid 695 header, missing File Part Pointer. Part pointer 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.host.clear_output();
    dbinfo::set_load_file_name(write("bad.695", c.file));
    // Calls the module directly, because after a failed detection the front end reports just an
    // unknown file type and not the module's reason. The file name must be set before the open,
    // and the error text is there only after report_ieee695_error.
    DEBUG_DLL_OPEN_695();
    EXPECT_NE(dbinfo::get_load_error_code(), 0);
    report_ieee695_error();
    EXPECT_TRUE(std::string(dbinfo::get_load_error_text().view()).starts_with(c.text))
        << dbinfo::get_load_error_text().view();
    DEBUG_DLL_CLOSE_695();
    EXPECT_FALSE(load_file(files.file("bad.695"), load_type::Load_All)) << "no other module takes it";
  }
}

TEST_F(Ieee695Module, CraftedDataRecordsFailTheLoadWithTheRecordNamed) {
  struct Case {
    const char* what;
    Bytes data;
    const char* text;
  };
  // The bounds are met from just outside. The first RE uses up all 65536 repeats of a load, so a
  // further RE 1 is one too many. 16 bytes at FFFFFFF0 end exactly on the last address, so it is
  // the repeat that has no room; 16 bytes at FFFFFFF8 are 8 too many. The LD record promises 20
  // bytes, but fewer are left in the file. C1 is the letter A and not a number, and the count byte
  // 85 asks for five bytes where four are the most.
  const std::vector<Case> cases = {
      {"an expression that the file ends inside", join({asp(1, 0x10), {0xE2, letter('P'), 1, 0xBE, 5, 6, 7}}),
       "The AS record at offset "},
      {"a repeat count of four billion", join({asp(1, 0x10), re(0xFFFFFFF0u), ld({{1}})}),
       "The RE record at offset "},
      {"repeats that add up past the bound of a load",
       join({asp(1, 0x10), re(kIeee695MaxRepeatedBlocks), ld({{1}}), re(1), ld({{2}})}),
       "a load repeats at most 65536 blocks"},
      {"repeats past address FFFFFFFF", join({asp(1, 0xFFFFFFF0u), re(1), ld({pattern(16)})}),
       "The repeated block runs past address FFFFFFFF."},
      {"a segment past address FFFFFFFF", join({asp(1, 0xFFFFFFF8u), ld({pattern(16)})}),
       "its data runs past address FFFFFFFF"},
      {"a segment the file ends inside", join({asp(1, 0x10), {0xED, 20, 1, 2}}),
       "the file ends inside its data"},
      {"an RE whose count is no number", join({asp(1, 0x10), {0xF7, 0xC1}, ld({{1}})}),
       "The RE record at offset "},
      {"a five-byte number", join({asp(1, 0x10), {0xE2, letter('P'), 1, 0x85, 0, 0, 0, 0, 1}}),
       "has 5 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.host.clear_output();
    EXPECT_FALSE(load(with_data(c.data)));
    // All these cases share this general line; the case's own text then has to name the record or
    // the bound.
    EXPECT_TRUE(output_has("ERROR - Invalid 695 file Section Address.")) << output_text();
    EXPECT_TRUE(output_has(c.text)) << output_text();
    EXPECT_TRUE(output_has("Error during load."));
  }
}

// Nested blocks, an ATN 9 that moves the last symbol's scope start, and the
// miscellaneous records an ATN 64 announces, which make no symbols.
TEST_F(Ieee695Module, TheDebugPartGivesSymbolsWithTheirScopes) {
  // The ATN 9 adds 4 to main's address 0x1000, so "local" is in scope from 0x1004, up to the
  // 0x10FF of main's BE. "inner" lies in main's range from 0x1000 to 0x10FF, and "deep" in
  // inner's, 0x1040 to 0x1080. The ATN 64 with {0, 2} announces two ASN records, 0x77 and 0x78;
  // taken as symbol addresses they would spoil the list below.
  const Bytes module_block = join({
      bb(3, "demo"),
      nn(1, "counter"),
      atn(1, 7, 8),
      asn(1, 0x2000),
      bb(4, "main", {8, 0x20, 0x1000}),
      nn(2, "local"),
      atn(2, 4, 1, {4}),
      atn(0, 0, 9, {4}),
      bb(6, "inner", {0, 0, 0x1040}),
      nn(3, "deep"),
      atn(3, 5, 2, {3}),
      be(0x1080),
      be(0x10FF),
      atn(0, 0, 64, {0, 2}),
      asn(0, 0x77),
      asn(0, 0x78),
      be(),
  });
  ASSERT_TRUE(load(with_debug(module_block))) << output_text();
  // Listed by name, not in the order of the file.
  const std::vector<SymbolView> expected = {
      {"counter", 8, 7, 0, kEverywhere, 0x2000, 0, true}, {"deep", 2, 5, 0x1040, 0x1080, 3, 0, false},
      {"inner", 6, 0, 0x1000, 0x10FF, 0x1040, 0, true},   {"local", 1, 4, 0x1004, 0x10FF, 4, 8, false},
      {"main", 4, 0x20, 0, kEverywhere, 0x1000, 8, true},
  };
  EXPECT_EQ(all_symbols(), expected);
  // 0x1050 lies inside 0x1040 to 0x1080, so "deep" is found there; 0x2000 in the next line is past
  // the end of main, so "local" is not.
  EXPECT_EQ(dbinfo::find_debug_symbol("deep", 0x1050, dbinfo::SCOPE_NORMAL)->address, 3);
  EXPECT_EQ(dbinfo::find_debug_symbol("local", 0x2000, dbinfo::SCOPE_NORMAL), nullptr);
  ASSERT_NE(dbinfo::find_address_record(0x1000), nullptr);
  EXPECT_EQ(dbinfo::find_address_record(0x1000)->symbol->name, "main");
}

TEST_F(Ieee695Module, LineBlocksGiveFilesAndLinesAndNestedOnesComeBackToTheirFile) {
  const Bytes lines = join({
      bb(5, "main.c"),
      atn(0, 0, 7, {12, 3}),
      asn(0, 0x1004),
      bb(5, "util.h"),
      atn(0, 0, 7, {40, 1}),
      asn(0, 0x1010),
      be(),
      atn(0, 0, 7, {13, 1}),
      asn(0, 0x1020),
      be(),
  });
  ASSERT_TRUE(load(with_debug(lines))) << output_text();
  EXPECT_EQ(all_files(), (std::vector<std::string>{"main.c", "util.h"}));
  EXPECT_EQ(all_lines(), (std::vector<LineView>{{0x1004, 1, 12}, {0x1010, 2, 40}, {0x1020, 1, 13}}));
}

TEST_F(Ieee695Module, AFileNumberAbove255ComesBackWholeAfterANestedBlock) {
  Bytes debug;
  // Uses up the numbers 1 to 256, so outer.c gets 257 and inner.h 258. When inner.h ends, the
  // reader has to return to 257; a number kept in one byte would come back as 1.
  for (std::uint32_t i = 1; i <= 256; ++i)
    debug =
        join({debug, bb(5, "f" + std::to_string(i) + ".c"), atn(0, 0, 7, {i, 1}), asn(0, 0x4000 + i), be()});
  debug = join({debug, bb(5, "outer.c"), bb(5, "inner.h"), atn(0, 0, 7, {1, 1}), asn(0, 0x5000), be(),
                atn(0, 0, 7, {2, 1}), asn(0, 0x5010), be()});
  ASSERT_TRUE(load(with_debug(debug))) << output_text();
  EXPECT_EQ(dbinfo::get_debug_file_count(), 258u);
  EXPECT_EQ(dbinfo::find_line_at_address(0x4000 + 256)->file_number, 256u);
  EXPECT_EQ(dbinfo::find_line_at_address(0x5000)->file_number, 258u);
  EXPECT_EQ(dbinfo::find_line_at_address(0x5010)->file_number, 257u);
}

TEST_F(Ieee695Module, TypesAndPublicNamesAndSkippedBlocks) {
  // The type keeps its extension bytes as they stand, count byte 83 included. The module block
  // inside "asm0" must make no symbol, and the bytes 44 55 in "asm1", which has length 0, must be
  // passed over until its BE.
  Module m = with_debug(join({
      bb(1, "types"),
      nn(0, "bytes3"),
      ty(0x100, 'Z', {0x83, 0x01, 0x02, 0x03}),
      be(),
      bb(10, "asm0"),
      bb(3, "ignored"),
      be(),
      be(),
      bb(10, "asm1", {}, 0),
      {0x44, 0x55},
      be(),
  }));
  // Public names have no enclosing block, so their scope is the whole address range.
  m.external_part =
      join({ni(1, "main"), ati(1, 0, 4), asi(1, 0x1000), ni(2, "table"), ati(2, 9, 8), asi(2, 0x3000)});
  ASSERT_TRUE(load(m)) << output_text();
  const dbinfo::debug_type_record* type = dbinfo::get_type_list_head();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->name, "bytes3");
  EXPECT_EQ(type->type_number, 0x100u);
  EXPECT_EQ(type->more->bytes, (Bytes{0x83, 0x01, 0x02, 0x03}));
  EXPECT_EQ(all_symbols(), (std::vector<SymbolView>{{"main", 4, 0, 0, kEverywhere, 0x1000, 0, false},
                                                    {"table", 8, 9, 0, kEverywhere, 0x3000, 0, true}}));
}

TEST_F(Ieee695Module, AnAssemblerBlockWithALengthIsPassedByItAndOneThatPointsBackFails) {
  // The length counts from the BB byte itself, so the filler makes up what the header leaves of
  // the 20. The reader must jump over it and go on with the block of after.c.
  const Bytes block = bb(10, "asm", {}, 20);
  const Bytes skipped = join({block, Bytes(20 - block.size(), 0x77), bb(5, "after.c"), be()});
  ASSERT_TRUE(load(with_debug(skipped))) << output_text();
  EXPECT_EQ(all_files(), std::vector<std::string>{"after.c"});

  sandbox.host.clear_output();
  // A length of 1 ends inside the block's own header, so following it would lead back to bytes
  // already read.
  const Bytes back = join({bb(10, "counted"), {0x44}, be(), bb(10, "short", {}, 1), {0x44}});
  EXPECT_FALSE(load(with_debug(back)));
  EXPECT_TRUE(output_has("The BB10 record at offset ")) << output_text();
}

TEST_F(Ieee695Module, CraftedDebugRecordsFailTheLoadAndLeaveTheDatabaseEmpty) {
  struct Case {
    const char* what;
    Bytes debug;
    const char* text;
  };
  const Bytes at_bound = Bytes(4095, 0x01);
  // The extension sizes fall just past the bound: 4095 + 3 = 4098 bytes, and 4092 + 5 = 4097,
  // where the bytes before the last number still fit. The "cut" record's count byte 84 asks for
  // four bytes that the file no longer has. ATN attribute 1 takes one value and gets two, and the
  // ASN of a.c follows an ATN 8 where an ATN 7 is needed.
  const std::vector<Case> cases = {
      {"a block type 7", join({bb(7, "x"), be()}),
       "ERROR - Invalid 695 file debug block. The BB record at offset"},
      {"a TY record past 4096 extension bytes",
       join({bb(1, "t"), nn(0, "big"), ty(0x100, 'S', join({at_bound, {0x82, 1, 2}})), be()}),
       "extension is longer than 4096 bytes"},
      {"a TY record whose four-byte number would end past 4096",
       join({bb(1, "t"), nn(0, "big"), ty(0x100, 'S', join({Bytes(4092, 1), {0x84, 1, 2, 3, 4}})), be()}),
       "The TY record at offset"},
      {"a TY record the file ends inside",
       join({bb(1, "t"), nn(0, "cut"), {0xF2, 0x7F, letter('N'), 0, 'S', 0x84, 1}}),
       "the file ends inside its extension"},
      {"a module block without its end", join({bb(3, "m"), nn(1, "x"), atn(1, 7, 8), asn(1, 0x20)}),
       "Invalid 695 file debug block. The BB3 record at offset"},
      {"an ATN with more values than its attribute takes",
       join({bb(3, "m"), bb(4, "f", {0, 0, 0x100}), atn(1, 7, 1, {4, 5}), be(0x1FF), be()}),
       "Invalid 695 file debug block."},
      {"a line without a line attribute", join({bb(5, "a.c"), atn(0, 0, 8), asn(0, 0x10), be()}),
       "The ASN record at offset"},
      {"257 nested module levels",
       [] {
         Bytes b = bb(3, "m");
         for (int i = 0; i < 257; ++i) b = join({b, bb(4, "f", {0, 0, 0x100})});
         return b;
       }(),
       "ERROR - Insufficient space to load 695 debug info."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.host.clear_output();
    Module m = with_debug(c.debug);
    // Gives the file a valid public name, so that a load going on after the failed debug part
    // would show up as a symbol.
    m.external_part = join({ni(1, "main"), ati(1, 0, 4), asi(1, 0x1000)});
    EXPECT_FALSE(load(m));
    EXPECT_TRUE(output_has(c.text)) << output_text();
    EXPECT_TRUE(all_symbols().empty());
    EXPECT_EQ(dbinfo::get_debug_file_count(), 0u);
    // The byte at 0x100 was stored before the debug part was read and must be gone too.
    EXPECT_EQ(dbinfo::first_object_record(), nullptr);
  }
}

// 4092 single bytes and a number of 1 + 3 bytes make exactly 4096, so the bound itself is still
// allowed.
TEST_F(Ieee695Module, ATypeOfExactly4096ExtensionBytesIsKept) {
  const Bytes extension = join({Bytes(4092, 0x01), {0x83, 1, 2, 3}});
  ASSERT_TRUE(load(with_debug(join({bb(1, "t"), nn(0, "full"), ty(0x100, 'S', extension), be()}))))
      << output_text();
  EXPECT_EQ(dbinfo::get_type_list_head()->more->bytes.size(), 4096u);
}

TEST_F(Ieee695Module, AnUnknownByteInTheExternalPartFailsTheLoad) {
  Module m = with_data(join({asp(1, 0x100), ld({{1}})}));
  // The stray byte follows a complete NI record, so the reader meets it where it expects the next
  // record to start.
  m.external_part = join({ni(1, "main"), {0x33}});
  EXPECT_FALSE(load(m));
  EXPECT_TRUE(output_has("External Section Error - Unknown Character Detected($33).")) << output_text();
  EXPECT_TRUE(output_has("ERROR - Invalid 695 file external part.")) << output_text();
}

}  // namespace
}  // namespace kv::load::testing
