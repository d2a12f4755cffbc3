// The front end's driving of a module, its failure paths, its statistics and
// source-file names, with a scripted module in place of the ImageCraft reader
// (so that the S-record, IEEE-695 and ELF readers before it must pass its
// input on) and the readers of this build.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kv/current_core.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/load/format_module.h"
#include "kv/load/imagecraft_module.h"
#include "kv/load/load_front_end.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

// Rows 1 to 3 hold the readers tried before this one, and the last test puts the ImageCraft reader
// back into the same row.
constexpr std::uint16_t kScriptedRow = 4;

// One answer of scripted_next_block: where the bytes go, the bytes themselves, and the error code
// reported with them.
struct Block {
  std::uint32_t address;
  Bytes bytes;
  std::uint8_t error = 0;  // set in the same step as the block
};

// What the scripted module does, and the routines it was called through.
struct Script {
  std::string format_name = "SCRIPTED";
  bool recognises = true;
  std::uint8_t open_error = 0;
  std::vector<Block> blocks;
  // Index of the block to hand out next. scripted_open sets it back to 0, so a second load of the
  // same script starts again from the first block.
  std::size_t next_block = 0;
  std::uint8_t debug_error = 0;
  std::vector<std::string> files;
  std::vector<std::string> calls;
};

// The module's routines are plain functions without a context argument, so they find the running
// test's script here. The fixture sets it before it installs the module and clears it when the
// test ends.
Script* script = nullptr;

void scripted_name() {
  script->calls.push_back("name");
  dbinfo::set_load_format_name(script->format_name);
}
// Detection reads the answer from the load error code: 0 accepts the file, and a value other than
// 0, here 3, turns it down.
void scripted_recognise() {
  script->calls.push_back("recognise");
  dbinfo::set_load_error_code(script->recognises ? 0 : 3);
}
void scripted_open() {
  script->calls.push_back("open");
  script->next_block = 0;
  dbinfo::set_load_error_code(script->open_error);
}
// The end of the data is a block of length 0 with error code 0, so both are set first and stay
// that way once the list is used up. For two blocks the front end therefore calls this three
// times.
void scripted_next_block() {
  script->calls.push_back("next block");
  dbinfo::set_load_error_code(0);
  dbinfo::set_object_block_length(0);
  if (script->next_block == script->blocks.size()) return;
  const Block& b = script->blocks[script->next_block++];
  // A fixed array of the largest block size, zero behind the block's own bytes. The copy has no
  // bound of its own, so a script's block must not be longer than the array.
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> data{};
  std::copy(b.bytes.begin(), b.bytes.end(), data.begin());
  dbinfo::set_object_block_address(b.address);
  dbinfo::set_object_block_length(static_cast<std::uint16_t>(b.bytes.size()));
  dbinfo::set_object_block_data(data);
  // Set last, because the code was cleared on entry: a block with an error leaves both its data
  // and its code for the front end to find.
  dbinfo::set_load_error_code(b.error);
}
// Adds one line record at 0x100 whatever the script says, which lets tests tell from that address
// whether the debug phase ran. The error code comes after the records, so a failing read leaves
// records that the front end has to remove.
void scripted_read_debug() {
  script->calls.push_back("read debug");
  for (const std::string& f : script->files) dbinfo::add_debug_file(f);
  dbinfo::PUT_DEBUG_LINE(0x100, 1, 1);
  dbinfo::set_load_error_code(script->debug_error);
}
void scripted_close() { script->calls.push_back("close"); }
void scripted_error_text() {
  script->calls.push_back("error text");
  dbinfo::set_load_error_text("SCRIPTED ERROR " + std::to_string(dbinfo::get_load_error_code()));
}
ShortStr255 scripted_description() { return "Scripted | *.scr"; }

class FrontEnd : public LoadFixture {
 protected:
  FrontEnd() {
    script = &this_script;
    const FormatModule m{.name = &scripted_name,
                         .open = &scripted_open,
                         .next_object_block = &scripted_next_block,
                         .read_debug_information = &scripted_read_debug,
                         .close = &scripted_close,
                         .error_text = &scripted_error_text,
                         .description = &scripted_description,
                         .recognise = &scripted_recognise};
    // The row must be filled before the front end starts up, since start-up already calls into the
    // modules of the table.
    set_format_module(kScriptedRow, m);
    // The front end's start-up asks every module for its name (the file filter).
    init_load_front_end();
    // Drops the calls made by start-up, so that a test's list begins with the detection of its own
    // file.
    this_script.calls.clear();
    sandbox.host.clear_output();
    // No S-record, map, IEEE-695 or ELF file: modules 1 to 3 pass it on.
    path = write("input.scr", "scripted input\n");
  }
  ~FrontEnd() override { script = nullptr; }

  std::vector<std::string> calls() const { return this_script.calls; }

  Script this_script;
  std::string path;
};

using Calls = std::vector<std::string>;

// The first three calls are the detection, which closes the module again before the load opens it.
// The third "next block" gets the empty block that ends the data. The 258 object bytes are 2 +
// 256, and the single source line is the one scripted_read_debug adds.
TEST_F(FrontEnd, DrivesTheWinnerThroughDetectionAndTheWholeLoad) {
  this_script.blocks = {{0x200, {1, 2}}, {0x100, pattern(256)}};
  this_script.files = {"a.c", "b.c"};
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  EXPECT_EQ(calls(), (Calls{"recognise", "name", "close", "open", "next block", "next block", "next block",
                            "read debug", "close"}));
  EXPECT_EQ(object_blocks(), (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x100, 256}, {0x200, 2}}))
      << "a block of 256 bytes is one record, and blocks come back by address";
  EXPECT_EQ(dbinfo::get_load_record_count(), 2u);
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::IMAGECRAFT);
  EXPECT_EQ(output(), (std::vector<std::string>{path + " detected as file type 'SCRIPTED'.",
                                                "1 source line records in 2 files.", "0 symbols defined.",
                                                "258 object bytes loaded.", "File loaded properly."}));
  EXPECT_TRUE(dbinfo::get_debug_info_loaded());
}

TEST_F(FrontEnd, TheLowerNumberedModuleWinsAndLaterOnesAreNotTried) {
  const std::string srecord_file = write("both.s19", lines({srecord(1, 0x10, {1})}));
  ASSERT_TRUE(load_file_data(srecord_file, load_type::Load_All));
  EXPECT_TRUE(calls().empty());
  // A plain S-record file counts as format MAP, since one module reads both S-records and maps.
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::MAP);
}

// The two blanks before the name and the one after it must be gone from the message.
TEST_F(FrontEnd, DetectionTrimsTheFormatNameInItsMessage) {
  this_script.format_name = "  Padded(v1.1) ";
  ASSERT_TRUE(load_file_data(path, load_type::Load_object));
  EXPECT_TRUE(output_has(path + " detected as file type 'Padded(v1.1)'."));
}

// A first load fills the database, so that the test can see it survive a file that is turned down.
// The module is asked for its name and its error text even though it refused, and is closed
// without ever being opened.
TEST_F(FrontEnd, AFileNoModuleRecognisesChangesNothing) {
  ASSERT_TRUE(load_file(write("keep.s19", lines({srecord(1, 0x10, {1})})), load_type::Load_All));
  this_script.recognises = false;
  sandbox.host.clear_output();
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_EQ(calls(), (Calls{"recognise", "name", "error text", "close"}));
  EXPECT_EQ(output(),
            (std::vector<std::string>{"Error (" + path + ") : File not found -or- Unknown file type.",
                                      "Error during load."}));
  EXPECT_EQ(object_image(), image_of(0x10, {1})) << "detection comes before the clearing";
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::MAP);
  EXPECT_FALSE(dbinfo::get_debug_info_loaded());
}

// The one "close" belongs to the detection and comes before the open. By then the database has
// been emptied, so the records of keep.s19 are gone although the new file gave nothing. The
// module's error text is fetched but is not among the lines written.
TEST_F(FrontEnd, AFailedOpenIsNotClosedAndLeavesTheDatabaseEmpty) {
  ASSERT_TRUE(load_file(write("keep.s19", lines({srecord(1, 0x10, {1})})), load_type::Load_All));
  this_script.open_error = 7;
  sandbox.host.clear_output();
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_EQ(calls(), (Calls{"recognise", "name", "close", "open", "error text"}));
  EXPECT_EQ(output(),
            (std::vector<std::string>{path + " detected as file type 'SCRIPTED'.", "Error during load."}));
  EXPECT_TRUE(object_image().empty());
}

// Error 9 arrives together with the block at 0x200: that block is kept, the one at 0x300 is never
// asked for, and the module is still closed.
TEST_F(FrontEnd, ABlockStagedWithAnErrorIsStoredAndTheDebugPhaseSkipped) {
  this_script.blocks = {{0x100, {1}}, {0x200, {2}, 9}, {0x300, {3}}};
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_EQ(calls(),
            (Calls{"recognise", "name", "close", "open", "next block", "next block", "error text", "close"}));
  EXPECT_TRUE(output_has("SCRIPTED ERROR 9"));
  EXPECT_TRUE(output_has("Error during load."));
  Image expected = image_of(0x100, {1});
  expected.merge(image_of(0x200, {2}));
  EXPECT_EQ(object_image(), expected);
  EXPECT_EQ(dbinfo::get_line_record_count(), 0u);
  // scripted_read_debug would have left a line at this address.
  EXPECT_EQ(dbinfo::find_line_at_address(0x100), nullptr);
}

// Unlike an error in the object phase, one in the debug phase also takes back the object data that
// was already stored, here the byte at 0x100, and the source names with it.
TEST_F(FrontEnd, AFailedDebugReadLeavesNeitherObjectNorDebugRecords) {
  this_script.blocks = {{0x100, {1}}};
  this_script.files = {"a.c"};
  this_script.debug_error = 4;
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_TRUE(output_has("SCRIPTED ERROR 4"));
  EXPECT_TRUE(object_image().empty());
  EXPECT_EQ(dbinfo::get_debug_file_count(), 0u);
  EXPECT_EQ(dbinfo::get_line_record_count(), 0u);
  EXPECT_EQ(dbinfo::find_line_at_address(0x100), nullptr);
  EXPECT_EQ(get_source_file_name_count(), 0u);
}

TEST_F(FrontEnd, ADebugLoadStoresNoObjectDataAndAnObjectLoadNoDebugInformation) {
  this_script.blocks = {{0x100, {1, 2, 3}}};
  this_script.files = {"a.c"};
  ASSERT_TRUE(load_file(path, load_type::Load_Debug));
  EXPECT_TRUE(object_image().empty());
  EXPECT_TRUE(output_has("0 object bytes loaded."));
  EXPECT_EQ(dbinfo::get_debug_file_count(), 1u);

  // The call list grows over loads, so it is emptied to show the second load alone: one block, the
  // empty block that ends the data, and no "read debug".
  this_script.calls.clear();
  ASSERT_TRUE(load_file_data(path, load_type::Load_object));
  EXPECT_EQ(calls(), (Calls{"recognise", "name", "close", "open", "next block", "next block", "close"}));
  EXPECT_EQ(object_image(), image_of(0x100, {1, 2, 3}));
  EXPECT_EQ(dbinfo::get_debug_file_count(), 0u) << "every load empties the database first";
}

// The second load has fewer files than the first, so names left over from the first would show in
// the count.
TEST_F(FrontEnd, SourceNamesFollowTheFilesOfTheLastLoad) {
  this_script.files = {"a.c", "b.c", "c.c"};
  ASSERT_TRUE(load_file(path, load_type::Load_All));
  EXPECT_EQ(get_source_file_name_count(), 3u);
  this_script.files = {"x.c"};
  ASSERT_TRUE(load_file(path, load_type::Load_All));
  EXPECT_EQ(get_source_file_name_count(), 1u);
  EXPECT_EQ(get_source_file_name(1), "x.c");
  // Numbers run from 1 to 20000. A name set beyond that is dropped without an error, and reading a
  // number outside the range, 0 included, gives an empty name.
  set_source_file_name(20000, "last.c");
  set_source_file_name(20001, "beyond.c");
  EXPECT_EQ(get_source_file_name(20000), "last.c");
  EXPECT_EQ(get_source_file_name(20001), "");
  EXPECT_EQ(get_source_file_name(0), "");
  clear_source_file_names();
  EXPECT_EQ(get_source_file_name(1), "");
  EXPECT_EQ(get_source_file_name_count(), 1u) << "clearing the names keeps the count";
}

// The first load goes to core 1, which is selected until select_core is called. The scripted row
// was set before the core count was raised and serves core 2 as well. Going back to core 1 must
// show its own byte and not the one loaded for core 2.
TEST_F(FrontEnd, EveryCoreLoadsIntoItsOwnFrontEndAndDatabase) {
  kv::set_core_count(3);
  this_script.blocks = {{0x100, {1}}};
  ASSERT_TRUE(load_file(path, load_type::Load_All));
  kv::select_core(2);
  this_script.blocks = {{0x200, {2}}};
  ASSERT_TRUE(load_file(path, load_type::Load_All));
  EXPECT_EQ(object_image(), image_of(0x200, {2}));
  kv::select_core(1);
  EXPECT_EQ(object_image(), image_of(0x100, {1}));
}

// Without a started front end the load fails before a module is asked anything. The scripted row
// outlives the shutdown: starting up again is enough for the same file to load.
TEST_F(FrontEnd, AFinalizedFrontEndLoadsNothing) {
  finalize_load_front_end();
  EXPECT_FALSE(load_file_data(path, load_type::Load_All));
  EXPECT_TRUE(calls().empty());
  init_load_front_end();
  EXPECT_TRUE(load_file_data(path, load_type::Load_All));
}

// With the real reader back in row 4, start-up has to run again to rebuild the filter. Its first
// entry joins the patterns of the modules in table order, their own descriptions follow in the
// same order, and "All Files" closes it. The five modules are S-record, IEEE-695, ELF, ImageCraft
// and Intel Hex.
TEST_F(FrontEnd, TheFileFilterListsThePatternsOfEveryModuleOfTheTable) {
  set_format_module(kScriptedRow, imagecraft_module());
  init_load_front_end();
  EXPECT_EQ(
      dbinfo::get_load_file_filter(),
      "All Debug/Object Files | *.map;*.s19;*.s;*.srec;*.695;*.elf;*.abs;*.bin;*.out;*.afx;*.dbg;*.hex|"
      "S-RECORD/Kelvane-MAP Object/Debug | *.map;*.s19;*.s;*.srec|IEEE-695 Object/Debug | *.695|"
      "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out;*.afx|ImageCraft(v1.1) | *.dbg|Intel Hexadecimal | *.hex|"
      "All Files (*.*)|*.*");
  EXPECT_EQ(dbinfo::get_load_module_count(), 5);
}

}  // namespace
}  // namespace kv::load::testing
