// Format module 4 through the front end: finding the file and its header,
// the two passes with their files, lines, functions and variables, the type
// descriptors and aggregates, and lines the reader cannot take.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "debug_records_view.h"
#include "imagecraft_fixtures.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/load/imagecraft_module.h"
#include "kv/load/load_front_end.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

// The second field of each expected SymbolView row below is one of these three, so a row shows at
// a glance whether it stands for a global, a function or a local.
constexpr std::uint32_t kGlobal = dbinfo::MAJOR_ATTR_GLOBAL_VAR;
constexpr std::uint32_t kFunction = dbinfo::MAJOR_ATTR_FUNCTION;
constexpr std::uint32_t kLocal = dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR;

// Number, code and name of each type in the order they were stored.
using TypeView = std::tuple<std::uint32_t, std::uint32_t, std::string>;

// Walks the list from its head, so the result keeps the order of storing, which can differ from
// the order of the numbers.
std::vector<TypeView> all_types() {
  std::vector<TypeView> out;
  for (const dbinfo::debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next)
    out.emplace_back(t->type_number, t->type_code, t->name);
  return out;
}

// Gives the first match or null. The tests dereference the result directly, so ask only for
// numbers that their expected all_types() list contains.
const dbinfo::debug_type_record* type_numbered(std::uint32_t number) {
  for (const dbinfo::debug_type_record* t = dbinfo::get_type_list_head(); t != nullptr; t = t->next)
    if (t->type_number == number) return t;
  return nullptr;
}

const std::string kHead = "IMAGECRAFT DEBUG FORMAT\nVERSION 1.1\n";

class ImageCraftModule : public LoadFixture {
 protected:
  // Writes header and body to the same demo.dbg on each call and leaves its name in `path`.
  // Expected texts that contain the path can therefore be built only after the call.
  bool load(const std::string& body, load_type type = load_type::Load_All) {
    path = write("demo.dbg", kHead + body);
    return load_file(path, type);
  }
  // Ends in a slash, so that a relative source name can be appended as the reader does it.
  std::string folder() const { return files.path() + "/"; }
  std::string path;
};

TEST_F(ImageCraftModule, TheDemoFillsFilesLinesFunctionsAndVariables) {
  // The demo text is written as it stands, without kHead, so it has to bring its own header lines.
  path = write("demo.dbg", imagecraft_demo());
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  EXPECT_TRUE(output_has(path + " detected as file type 'ImageCraft(v1.1)'."));
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::IMAGECRAFT);
  EXPECT_EQ(dbinfo::first_object_record(), nullptr) << "the file carries no object data";
  EXPECT_EQ(all_files(), (std::vector<std::string>{folder() + "main.c", folder() + "util.c"}));
  // Each row is address, file number, line. File numbers count from 1 in the order of all_files(),
  // so 1 is main.c and 2 is util.c.
  EXPECT_EQ(all_lines(), (std::vector<LineView>{{0x1000, 1, 10},
                                                {0x1004, 1, 11},
                                                {0x100A, 1, 12},
                                                {0x1010, 1, 13},
                                                {0x1100, 2, 3},
                                                {0x1108, 2, 4}}));
  // The rows stand in name order. Globals and functions carry the address range of their source
  // file: "ratio" has 0x1100 to 0x110A like "helper", both from util.c. Locals have a signed
  // offset as their value, such as -2 for "count".
  EXPECT_EQ(all_symbols(), (std::vector<SymbolView>{
                               {"count", kLocal, 5, 0x1000, 0x1012, -2, 0, false},
                               {"helper", kFunction, 88, 0x1100, 0x110A, 0x1100, 0, true},
                               {"here", kLocal, 1008, 0x1000, 0x1012, -6, 0, false},
                               {"main", kFunction, 88, 0x1000, 0x1012, 0x1000, 0, true},
                               {"n", kLocal, 6, 0x1100, 0x110A, 4, 0, false},
                               {"origin", kGlobal, 1003, 0x1000, 0x1012, 0x20000100, 0, true},
                               {"ratio", kGlobal, 10, 0x1100, 0x110A, 0x20000140, 0, true},
                               {"samples", kGlobal, 1005, 0x1000, 0x1012, 0x20000110, 0, true},
                               {"ticks", kGlobal, 7, 0x1000, 0x1012, 0x20000130, 0, true},
                               {"v", kLocal, 1007, 0x1000, 0x1012, -10, 0, false},
                           }));
  // The lookup address 0x1004 lies inside 0x1000 to 0x1012, the range of "count". The ASSERT lines
  // stop the test before a null record, `more` or `extra_info` is dereferenced.
  const dbinfo::debug_symbol_record* count = dbinfo::find_debug_symbol("count", 0x1004, dbinfo::SCOPE_NORMAL);
  ASSERT_NE(count, nullptr);
  ASSERT_NE(count->more, nullptr);
  EXPECT_EQ(count->more->bytes, (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(count->more->address_size, dbinfo::get_large_pointer_size());
  ASSERT_NE(count->extra_info, nullptr);
  EXPECT_EQ(count->extra_info->kind, dbinfo::kExtraInfoFrameBase);
  EXPECT_EQ(count->extra_info->bytes, (std::vector<std::uint8_t>{0}));
}

// A number is given at the first mention, a record is stored when its description is complete. The
// pointer in "owner" takes 1001 and the still unknown node 1002; point gets 1003 only after its
// members. Node is stored when its own block comes, which puts 1002 behind 1004 in the list.
TEST_F(ImageCraftModule, AggregatesTakeTheIndexesThatEarlierReferencesReserved) {
  path = write("demo.dbg", imagecraft_demo());
  ASSERT_TRUE(load_file(path, load_type::Load_Debug)) << output_text();
  EXPECT_EQ(all_types(), (std::vector<TypeView>{{1001, 'O', "1001"},
                                                {1003, 'S', "point"},
                                                {1004, 'O', "1004"},
                                                {1002, 'S', "node"},
                                                {1005, 'Z', "1005"},
                                                {1006, 'Z', "1006"},
                                                {1007, 'U', "value"},
                                                {1008, 'O', "1008"}}));
  const dbinfo::debug_type_record* point = type_numbered(1003);
  EXPECT_EQ(point->more->names, (std::vector<std::string>{"x", "y", "owner"}));
  EXPECT_EQ(point->more->member_types, (dbinfo::dyn_lw_array{5, 5, 1001}));
  EXPECT_EQ(point->more->member_locations, (dbinfo::array_dyn_lw_array{{0}, {2}, {4}}));
  EXPECT_EQ(point->more->byte_size, 8u);
  EXPECT_EQ(type_numbered(1001)->more->referenced_type, 1002u) << "the pointer names node before its block";
  EXPECT_EQ(type_numbered(1001)->more->byte_size, dbinfo::get_small_pointer_size());
  // The array has 20 bytes in elements of 2, so ten elements; the 2 and 5 in member_types multiply
  // to that ten.
  const dbinfo::debug_type_record* samples = type_numbered(1005);
  EXPECT_EQ(samples->more->element_type, 5u);
  EXPECT_EQ(samples->more->byte_size, 2u);
  EXPECT_EQ(samples->more->total_size, 20u);
  EXPECT_EQ(samples->more->member_types, (dbinfo::dyn_lw_array{2, 5}));
  const dbinfo::debug_type_record* value = type_numbered(1007);
  EXPECT_EQ(value->more->member_types, (dbinfo::dyn_lw_array{7, 1006}));
  // The members of a union share one start, so no locations are stored, unlike for point above.
  EXPECT_TRUE(value->more->member_locations.empty());
}

TEST_F(ImageCraftModule, EachDescriptorKindGivesItsTypeIndex) {
  // A descriptor, the type number the global must get, and the type records that must be stored on
  // the way to it.
  struct Case {
    const char* descriptor;
    std::uint32_t type;
    std::vector<TypeView> stored;
  };
  // Plain letters map to fixed numbers and store nothing, and an unknown letter such as Q gives
  // 199 just as V does. Pointers and arrays take numbers from 1001 on: in "ppi" the outer pointer
  // takes 1001 first, but the inner 1002 is stored before it. A bare "p" counts as "pV", both with
  // code 32. An array without a dimension after a colon gets code 199. "S[later]" only reserves
  // 1001, since its block never comes.
  const std::vector<Case> cases = {
      {"C", 2, {}},
      {"c", 3, {}},
      {"S", 4, {}},
      {"I", 4, {}},
      {"s", 5, {}},
      {"i", 5, {}},
      {"L", 6, {}},
      {"l", 7, {}},
      {"D", 10, {}},
      {"f", 88, {}},
      {"V", 199, {}},
      {"Q", 199, {}},
      {"pc", 1001, {{1001, 'O', "1001"}}},
      {"pV", 1001, {{1001, 32, "1001"}}},
      {"p", 1001, {{1001, 32, "1001"}}},
      {"ppi", 1001, {{1002, 'O', "1002"}, {1001, 'O', "1001"}}},
      {"A[20]i", 1001, {{1001, 199, "1001"}}},
      {"A[8:2]A[4:2]c", 1001, {{1002, 'Z', "1002"}, {1001, 'Z', "1001"}}},
      {"A[]i", 1001, {{1001, 199, "1001"}}},
      {"S[later]", 1001, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    // Each load starts with an empty database and numbers from 1001 again, so the cases do not
    // depend on their order.
    ASSERT_TRUE(load("FILE a.c\nDEFGLOBAL g 100 " + std::string(c.descriptor) + "\n")) << output_text();
    const std::vector<SymbolView> symbols = all_symbols();
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].type, c.type);
    EXPECT_EQ(all_types(), c.stored);
  }
  // The number before the colon is the size in bytes, the one after it the dimension. The outer
  // array gives 8 / 2 = 4 bytes per element, the inner one 4 / 2 = 2.
  ASSERT_TRUE(load("FILE a.c\nDEFGLOBAL g 100 A[8:2]A[4:2]c\n"));
  EXPECT_EQ(type_numbered(1002)->more->byte_size, 2u);
  EXPECT_EQ(type_numbered(1001)->more->element_type, 1002u);
  EXPECT_EQ(type_numbered(1001)->more->byte_size, 4u);
}

// Three structures share the name "s". If the name outlived its file, gb would get 1001 as well;
// if the function did not have its own names, ls would get the structure of b.c.
TEST_F(ImageCraftModule, StructureNamesAreScopedByFileAndByFunction) {
  ASSERT_TRUE(
      load("FILE a.c\nSTRUCT 2 s\nFIELD 0 a c\nSTRUCTEND\nDEFGLOBAL ga 100 S[s]\n"
           "FILE b.c\nSTRUCT 0 s\nSTRUCTEND\nDEFGLOBAL gb 200 S[s]\n"
           "FUNC f 300\nSTRUCT 4 s\nFIELD 0 w l\nSTRUCTEND\nDEFLOCAL ls 2 S[s]\nFUNCEND 310\n"
           "DEFLOCAL outside 0 c\n"))
      << output_text();
  // The structure of b.c has size 0 and no fields. It is stored with code 199 but keeps a number
  // of its own, so gb can refer to it.
  EXPECT_EQ(all_types(), (std::vector<TypeView>{{1001, 'S', "s"}, {1002, 199, "s"}, {1003, 'S', "s"}}));
  const std::vector<SymbolView> symbols = all_symbols();
  ASSERT_EQ(symbols.size(), 5u);
  EXPECT_EQ(symbols[0].name, "f");
  EXPECT_EQ(symbols[1].type, 1001u);  // ga
  EXPECT_EQ(symbols[2].type, 1002u);  // gb
  EXPECT_EQ(symbols[3].type, 1003u);  // ls
  // After FUNCEND there is no function to take a range from, so both ends are 0.
  EXPECT_EQ(symbols[4], (SymbolView{"outside", kLocal, 3, 0, 0, 0, 0, false}))
      << "a local outside a function";
}

// The lines go back from 200 to 100, and a.c is left and entered again, so the range of a file
// must be kept as a minimum and a maximum across both stretches.
TEST_F(ImageCraftModule, FilesRangesAndFunctionsFollowTheirLines) {
  ASSERT_TRUE(
      load("DIR /src/x\nFILE a.c\nLINE 1 0\nLINE 2 200\nLINE 3 100\n"
           "FILE b.c\nFILE a.c\nFUNC f 180\nFUNCEND 190\n"
           "FUNC open 300\nDEFGLOBAL skipped 400 c\n"))
      << output_text();
  // The absolute DIR is put before the names in place of the debug file's folder, and the second
  // "FILE a.c" reuses the first entry.
  EXPECT_EQ(all_files(), (std::vector<std::string>{"/src/x/a.c", "/src/x/b.c"}));
  const std::vector<SymbolView> symbols = all_symbols();
  ASSERT_EQ(symbols.size(), 1u) << "a function without FUNCEND stores nothing, nor the globals after it";
  EXPECT_EQ(symbols[0], (SymbolView{"f", kFunction, 88, 0, 0x300, 0x180, 0, true}));
}

TEST_F(ImageCraftModule, FindingTheFileAndItsHeader) {
  struct Case {
    const char* what;
    std::string text;
    std::string name;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"blank lines before the header", "\n \n" + kHead + "FILE a.c\n", "ok.dbg", nullptr},
      {"the header in lower case", "imagecraft debug format\nVERSION 1.1\n", "lower.dbg",
       "ERROR - Unexpected text at line 1."},
      {"a file that ends after its first line", "IMAGECRAFT DEBUG FORMAT\n", "short.dbg",
       "ERROR - File is not ImageCraft debug file version 1.1."},
      {"another version", "IMAGECRAFT DEBUG FORMAT\nVERSION 1.2\n", "v12.dbg",
       "ERROR - File is not ImageCraft debug file version 1.1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dbinfo::set_load_file_name(write(c.name, c.text));
    // Opening is called directly, without the front end, so the error text can be compared as a
    // whole. The close below runs for failed cases too, before the next name is set.
    open_imagecraft_file();
    if (c.error == nullptr) {
      EXPECT_EQ(dbinfo::get_load_error_code(), 0);
    } else {
      EXPECT_EQ(dbinfo::get_load_error_text().view(), c.error);
    }
    close_imagecraft_file();
  }
  // Cutting the last four characters leaves "prog", so the load succeeds only if the extension
  // .dbg is added to the name.
  const std::string named = write("prog.dbg", kHead + "FILE a.c\n");
  ASSERT_TRUE(load_file(named.substr(0, named.size() - 4), load_type::Load_All)) << output_text();
  EXPECT_EQ(all_files().size(), 1u);

  // A file of exactly this name with a good header is written before the check, so the message
  // comes from the '?' in the name and not from an absent file.
  dbinfo::set_load_file_name(folder() + "pro?.dbg");
  write("pro?.dbg", kHead);
  test_imagecraft_file();
  EXPECT_EQ(dbinfo::get_load_error_text().view(),
            "ERROR - Load file " + folder() + "pro?.dbg does not exist.");
}

TEST_F(ImageCraftModule, ALineTheReaderCannotTakeFailsTheLoadAndNamesIt) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a line number that is not decimal", "FILE a.c\nLINE 1 100\nLINE x1 104\n",
       "ERROR - Bad line 5 of " + std::string("%") +
           ": its operand 1 (\"x1\") is no decimal number of 32 bits."},
      {"an address that is not hexadecimal", "FILE a.c\nFUNC f 10G\n",
       "operand 2 (\"10G\") is no hexadecimal"},
      {"a FUNC without address", "FILE a.c\nFUNC f\n", "operand 2 (\"\") is no hexadecimal"},
      {"a dimension of 0", "FILE a.c\nDEFGLOBAL g 10 A[4:0]c\n", "its array's dimensions multiply to 0"},
      {"a line before the first FILE", "LINE 1 100\n", "it comes before the first FILE line"},
      {"a descriptor nested too deep", "FILE a.c\nDEFGLOBAL g 10 " + std::string(100000, 'p') + "c\n",
       "nests more than 64 types"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one host, so a message left from the case before could satisfy the checks of
    // this one.
    sandbox.host.clear_output();
    EXPECT_FALSE(load(c.body));
    std::string expected = c.text;
    if (const std::size_t at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, path);
    EXPECT_TRUE(output_has(expected)) << output_text();
    EXPECT_TRUE(output_has("Error during load."));
    EXPECT_FALSE(output_has("File loaded properly."));
    EXPECT_TRUE(all_lines().empty()) << "the front end discards what came before";
  }
}

TEST_F(ImageCraftModule, LoadingOnlyObjectDataRecordsNothing) {
  // Asking a format without object data for nothing else is no error: the load succeeds and
  // reports 0 bytes.
  ASSERT_TRUE(load("FILE a.c\nLINE 1 100\n", load_type::Load_object)) << output_text();
  EXPECT_EQ(dbinfo::first_object_record(), nullptr);
  EXPECT_TRUE(output_has("0 object bytes loaded."));
}

}  // namespace
}  // namespace kv::load::testing
