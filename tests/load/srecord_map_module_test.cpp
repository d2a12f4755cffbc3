// Format module 1 through the front end: S-record records, their checks,
// the companion files and the map file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/load/load_front_end.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

using SRecordModule = LoadFixture;

// A faulty line and the start of the reason the loader must print for it.
struct BadRecord {
  const char* what;
  std::string line;
  const char* reason;
};

// Lets GoogleTest name the case by its description in its output.
void PrintTo(const BadRecord& c, std::ostream* out) { *out << c.what; }

// n must not exceed the length: the unsigned difference would wrap and the whole text would come
// back.
std::string without_last(std::string text, std::size_t n) { return text.substr(0, text.size() - n); }

// The index counts from 0 while the loader's messages count columns from 1, so index 9 is reported
// as column 10. The index must lie inside the text.
std::string with_character(std::string text, std::size_t at, char c) {
  text[at] = c;
  return text;
}

std::vector<BadRecord> bad_records() {
  const std::string good = srecord(1, 0x0200, {1, 2, 3});  // S1 06 0200 010203 F1
  // Each row aims at one check. The lines with a low count still have the right checksum for the
  // bytes they count (02 + 00 + 00 gives FD), so a checksum error cannot stand in for the count
  // error. In the last row three bytes from FFFFFFFE would need address 100000000, one past the
  // top.
  return {
      {"count below the S1 address size", "S1020000FD", "the byte count 02 is below the address size"},
      {"count below the S2 address size", "S2030000FC00", "the byte count 03 is below the address size"},
      {"count below the S3 address size", "S304000000FB", "the byte count 04 is below the address size"},
      {"line shorter than its count", without_last(good, 4), "the line is shorter than its byte count"},
      {"line longer than its count", good + "00", "the line is longer than its byte count"},
      {"a letter that is no digit", with_character(good, 9, 'G'),
       "character 'G' in column 10 is not a hexadecimal digit"},
      {"a control character", with_character(good, 5, '\x01'),
       "character code 01h in column 6 is not a hexadecimal digit"},
      {"a non-hex count", with_character(good, 2, 'X'),
       "character 'X' in column 3 is not a hexadecimal digit"},
      {"a wrong checksum", srecord(1, 0x0200, {1, 2, 3}, 0x00), "the checksum is 00, it should be F1"},
      {"a bad header record", srecord(0, 0, {'H', 'I'}, 0x12), "the checksum is 12"},
      {"data past the top of the address space", srecord(3, 0xFFFFFFFE, {1, 2, 3}),
       "the data runs past address FFFFFFFF"},
  };
}

// Runs the module's fixture once for each row of bad_records().
class SRecordBadRecord : public SRecordModule, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(SRecordBadRecord, FailsTheLoadNamingLineAndFileAndKeepsTheBlocksBefore) {
  const std::string path = write("prog.srec", lines({srecord(1, 0x0100, {0xAA, 0xBB}), "some text",
                                                     GetParam().line, srecord(1, 0x0300, {0xCC})}));
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  // The reason is matched only from its start, since some rows give just the opening words of the
  // message.
  EXPECT_TRUE(output_has("ERROR - Bad S-record in line 3 (" + std::string(GetParam().reason)))
      << output_text();
  EXPECT_TRUE(output_has(") of " + path + ".")) << output_text();
  EXPECT_TRUE(output_has("Error during load."));
  EXPECT_FALSE(output_has("File loaded properly."));
  // The record before the fault stays staged and the one after it is never read: loading stops at
  // the first bad line without undoing earlier blocks.
  EXPECT_EQ(object_image(), image_of(0x0100, {0xAA, 0xBB}));
  // A failed load must not leave debug information marked as present, even though object data
  // remains.
  EXPECT_FALSE(dbinfo::get_debug_info_loaded());
}

INSTANTIATE_TEST_SUITE_P(Checks, SRecordBadRecord, ::testing::ValuesIn(bad_records()));

TEST_F(SRecordModule, RecordsInAnyCaseWithBlanksAndCrLfLoadAfterLinesOfText) {
  const std::string s1 = srecord(1, 0x0010, {0xDE, 0xAD});
  const std::string s2 = srecord(2, 0x012345, {0xBE, 0xEF});
  std::string lower = srecord(3, 0x20000000, {0xAB, 0xCD});
  // Lowers the leading S as well as the hex digits, so both the record mark and the digits are
  // tried in lower case.
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  // Puts a blank after the type and a tab after the count, giving "S1 05", a tab, then the address
  // and the rest.
  const std::string spaced = s1.substr(0, 2) + " " + s1.substr(2, 2) + "\t" + s1.substr(4);
  // The second text line begins with S but is no record, so the letter alone must not make a line
  // count as one. The file also mixes line ends, trailing blanks, an empty line, and S5 and S9
  // records, none of which may add data or fail the load.
  const std::string text = "Produced by a tool\nS is for S-record\n" + spaced + "\r\n" + s2 + "  \r\n" +
                           lower + "\n" + srecord(1, 0x0030, {}) + "\nS5030003F9\nS9030000FC\n";
  const std::string path = write("mixed.s19", text);
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  // Only the three records with data contribute, two bytes each, hence the 6 object bytes in the
  // message below.
  Image expected = image_of(0x0010, {0xDE, 0xAD});
  expected.merge(image_of(0x012345, {0xBE, 0xEF}));
  expected.merge(image_of(0x20000000, {0xAB, 0xCD}));
  EXPECT_EQ(object_image(), expected);
  EXPECT_EQ(object_blocks().size(), 3u) << "the record without data stages nothing";
  EXPECT_TRUE(output_has(path + " detected as file type 'S-RECORD/Kelvane-MAP'."));
  EXPECT_TRUE(output_has("6 object bytes loaded."));
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::MAP);
}

// The second record starts at 0x0110, exactly where the first ends, and still the two are not
// joined into one block.
TEST_F(SRecordModule, EveryRecordIsABlockOfItsOwn) {
  const std::string path =
      write("two.s19", lines({srecord(1, 0x0100, pattern(16)), srecord(1, 0x0110, pattern(16, 9))}));
  ASSERT_TRUE(load_file_data(path, load_type::Load_object));
  EXPECT_EQ(object_blocks(),
            (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x0100, 16}, {0x0110, 16}}));
  EXPECT_EQ(dbinfo::get_load_record_count(), 2u);
  EXPECT_EQ(dbinfo::get_load_byte_count(), 32u);
}

TEST_F(SRecordModule, HeaderRecordsPickTheAddressSpaceOfWhatFollows) {
  const std::string data_header = "S0090000000044415441DC";
  const std::string program_header = "S00C0000000050524F4752414DDB";
  const std::string record = srecord(1, 0x0100, {1});
  ASSERT_TRUE(load_file_data(write("data.s19", lines({data_header, record})), load_type::Load_object));
  EXPECT_EQ(dbinfo::get_object_address_space(), 0u);
  // Both headers occur here, and the address space left after the load is the one picked by the
  // last of them.
  ASSERT_TRUE(load_file_data(write("both.s19", lines({data_header, record, program_header, record})),
                             load_type::Load_object));
  EXPECT_EQ(dbinfo::get_object_address_space(), 1u);
  ASSERT_TRUE(
      load_file_data(write("other.s19", lines({srecord(0, 0, {'X'}), record})), load_type::Load_object));
  EXPECT_EQ(dbinfo::get_object_address_space(), 1u) << "each load starts in program space";
}

// Header and end records alone do not identify the format, so the load fails as an unknown file
// type and not as a bad S-record.
TEST_F(SRecordModule, AFileWithoutDataRecordsIsNoSRecordFile) {
  const std::string path = write("empty.s19", lines({"S00600004844521B", "S9030000FC"}));
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_TRUE(output_has("Error (" + path + ") : File not found -or- Unknown file type."));
}

// Fixture for S-record files with a map beside them. The look-up helpers turn a missing record
// into nullopt or "(none)", so tests can compare values without touching a null pointer.
class MapFiles : public LoadFixture {
 protected:
  // prog.S19 and prog.MAP side by side.
  void write_pair() {
    srecord_path = write("prog.S19", lines({srecord(1, 0x0100, pattern(8))}));
    // The six entries cover the combinations of line and name. A line needs both a file index and
    // a line number other than 0, so 0x0100, 0x0104 and 0x010A give lines. A symbol needs only a
    // name, so 0x0100, 0x0106 and 0x0108 give symbols. The last entry gives neither.
    map_path = write("prog.MAP", map_file({"main.c", "util/io.c"}, {{0x0100, 1, 10, "main"},
                                                                    {0x0104, 1, 11, ""},
                                                                    {0x0106, 2, 0, "io_put"},
                                                                    {0x0108, 0, 7, "data"},
                                                                    {0x010A, 2, 3, ""},
                                                                    {0x010C, 0, 0, ""}}));
  }

  // The line at the address as (file, line), through the line look-up.
  static std::optional<std::pair<std::uint32_t, std::int32_t>> line_at(std::uint32_t address) {
    const dbinfo::debug_line_record* line = dbinfo::find_line_at_address(address);
    if (line == nullptr) return std::nullopt;
    return std::pair{line->file_number, line->line_number};
  }
  // The address of the symbol, through the symbol look-up.
  static std::optional<std::int32_t> symbol_address(std::string_view name) {
    const dbinfo::debug_symbol_record* symbol = dbinfo::find_debug_symbol(name, 0, dbinfo::SCOPE_NORMAL);
    if (symbol == nullptr) return std::nullopt;
    return symbol->address;
  }
  // The name of the symbol the address index has at the address.
  static std::string indexed_name(std::uint32_t address) {
    const dbinfo::debug_address_record* entry = dbinfo::find_address_record(address);
    // An address without an index record and a record without a symbol give the same answer.
    return entry != nullptr && entry->symbol != nullptr ? entry->symbol->name : std::string("(none)");
  }

  // Empty until write_pair() has run.
  std::string srecord_path;
  std::string map_path;
};

TEST_F(MapFiles, EitherFileOfAPairOrTheirBaseNameLoadsBoth) {
  write_pair();
  // Drops the four characters of ".S19", which leaves the name both files share.
  const std::string stem = srecord_path.substr(0, srecord_path.size() - 4);
  for (const std::string& name : {srecord_path, map_path, stem}) {
    SCOPED_TRACE(name);
    // The output accumulates, so without this the messages of an earlier pass could satisfy the
    // checks of a later one.
    sandbox.host.clear_output();
    ASSERT_TRUE(load_file(name, load_type::Load_All)) << output_text();
    EXPECT_EQ(object_image(), image_of(0x0100, pattern(8)));
    EXPECT_EQ(dbinfo::get_debug_file_count(), 2u);
    // File numbers start at 1 in the order of the map's list, so 2 is the second name.
    EXPECT_EQ(dbinfo::get_source_file_record(2)->name, "util/io.c");
    using Line = std::optional<std::pair<std::uint32_t, std::int32_t>>;
    EXPECT_EQ(line_at(0x0100), (Line{{1, 10}}));
    EXPECT_EQ(line_at(0x0104), (Line{{1, 11}}));
    EXPECT_EQ(line_at(0x010A), (Line{{2, 3}}));
    for (std::uint32_t none : {0x0106u, 0x0108u, 0x010Cu})
      EXPECT_EQ(line_at(none), Line{}) << std::hex << none;
    // The totals also show that the repeated loads replace the records and do not add to them: a
    // second pass that added would find 6.
    EXPECT_EQ(dbinfo::get_line_record_count(), 3u);
    EXPECT_EQ(symbol_address("main"), 0x0100);
    EXPECT_EQ(symbol_address("io_put"), 0x0106);
    EXPECT_EQ(symbol_address("data"), 0x0108);
    EXPECT_EQ(symbol_address("nothing"), std::nullopt);
    EXPECT_EQ(dbinfo::get_symbol_record_count(), 3u);
    EXPECT_EQ(indexed_name(0x0106), "io_put");
    EXPECT_EQ(indexed_name(0x0108), "data");
    // This entry has a line but no name, so it must not turn up as a symbol.
    EXPECT_EQ(indexed_name(0x0104), "(none)");
    EXPECT_TRUE(output_has("3 source line records in 2 files."));
    EXPECT_TRUE(output_has("3 symbols defined."));
    EXPECT_TRUE(output_has("8 object bytes loaded."));
    EXPECT_TRUE(output_has("File loaded properly."));
    EXPECT_EQ(get_source_file_name(1), "main.c");
    EXPECT_EQ(get_source_file_name(2), "util/io.c");
    EXPECT_EQ(get_source_file_name_count(), 2u) << "each load replaces the last one's names";
    EXPECT_EQ(get_load_folder(), files.path());
  }
}

// With no S-record file of the same base name the load still succeeds, and reports zero object
// bytes.
TEST_F(MapFiles, AMapAloneGivesDebugInformationAndNoObjectData) {
  const std::string path = write("alone.MAP", map_file({"a.c"}, {{0x2000, 1, 5, "start"}}));
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  EXPECT_TRUE(object_image().empty());
  EXPECT_EQ(line_at(0x2000), (std::optional<std::pair<std::uint32_t, std::int32_t>>{{1, 5}}));
  EXPECT_EQ(symbol_address("start"), 0x2000);
  EXPECT_TRUE(output_has("0 object bytes loaded."));
}

// The S-record file exists as lower.s19 but the look-up wants .S19, so the map loads alone. This
// relies on a file system that tells upper from lower case.
TEST_F(MapFiles, ACompanionIsFoundOnlyUnderTheUpperCaseExtension) {
  write("lower.s19", lines({srecord(1, 0x0100, {1})}));
  const std::string map = write("lower.MAP", map_file({}, {}));
  ASSERT_TRUE(load_file(map, load_type::Load_All));
  EXPECT_TRUE(object_image().empty());
}

TEST_F(MapFiles, AMapOfOnlyItsHeaderAddsNothing) {
  const Bytes header = map_file({}, {});
  // 26 signature bytes, the end byte, the 16-bit value and the file count make 30. The cut
  // positions in bad_maps() rest on the same size.
  ASSERT_EQ(header.size(), 30u);
  ASSERT_TRUE(load_file(write("empty.MAP", header), load_type::Load_All)) << output_text();
  EXPECT_EQ(dbinfo::get_debug_file_count(), 0u);
  EXPECT_EQ(dbinfo::get_symbol_record_count(), 0u);
}

// A damaged map and a part of the error it must cause.
struct BadMap {
  const char* what;
  Bytes bytes;
  const char* error;
};
// Prints the description, as a dump of the map's bytes would not tell the cases apart.
void PrintTo(const BadMap& c, std::ostream* out) { *out << c.what; }

std::vector<BadMap> bad_maps() {
  // Its header is 30 bytes. Keeping 28 splits the 16-bit value, keeping 32 stops after "a." in the
  // first file name, and dropping the last 3 removes "wo" and the closing zero from the last
  // entry's name.
  const Bytes good = map_file({"a.c", "b.c"}, {{0x10, 1, 1, "one"}, {0x20, 2, 2, "two"}});
  // Complete except for the byte after the signature, so only that check can reject it.
  Bytes no_end = map_file({"a.c"}, {}, 0x00);
  return {
      {"header byte after the signature not 1A", no_end, "ERROR - Invalid header in MAP file."},
      {"ends inside its header", Bytes(good.begin(), good.begin() + 28), "ends inside its header at offset"},
      {"ends inside its list of files", Bytes(good.begin(), good.begin() + 32),
       "ends inside its list of files at offset"},
      {"ends inside an entry", Bytes(good.begin(), good.end() - 3), "ends inside the entry at offset"},
      {"a line of a file it does not list", map_file({"a.c"}, {{0x10, 2, 1, "x"}}), "names file 2 of 1"},
  };
}

// Runs the map fixture once for each row of bad_maps().
class MapFileError : public MapFiles, public ::testing::WithParamInterface<BadMap> {};

TEST_P(MapFileError, FailsTheLoadAndLeavesTheDatabaseEmpty) {
  // A good S-record file lies beside the bad map, so the empty image below shows that a map error
  // also keeps the companion's data out.
  write("bad.S19", lines({srecord(1, 0x0100, {1, 2})}));
  const std::string path = write("bad.MAP", GetParam().bytes);
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_TRUE(output_has(GetParam().error)) << output_text();
  EXPECT_TRUE(output_has("Error during load."));
  EXPECT_TRUE(object_image().empty());
  EXPECT_EQ(dbinfo::get_debug_file_count(), 0u);
  // In the case cut inside the last entry, the first one, "one" at 0x10, is complete and readable.
  // Neither its line nor its symbol may survive the failed load.
  EXPECT_EQ(dbinfo::find_line_at_address(0x10), nullptr);
  EXPECT_EQ(dbinfo::find_debug_symbol("one", 0, dbinfo::SCOPE_NORMAL), nullptr);
  EXPECT_EQ(dbinfo::get_line_record_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, MapFileError, ::testing::ValuesIn(bad_maps()));

// The limit applies to file names and symbol names alike: the 300 characters are cut to 255 and
// the load still succeeds. The symbol is then found under the cut name.
TEST_F(MapFiles, NamesLongerThan255CharactersAreCut) {
  const std::string long_name(300, 'n');
  ASSERT_TRUE(
      load_file(write("long.MAP", map_file({long_name}, {{0x10, 1, 1, long_name}})), load_type::Load_All));
  EXPECT_EQ(dbinfo::get_source_file_record(1)->name, long_name.substr(0, 255));
  EXPECT_EQ(symbol_address(long_name.substr(0, 255)), 0x10);
}

}  // namespace
}  // namespace kv::load::testing
