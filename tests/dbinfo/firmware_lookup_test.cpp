// The database of the test firmware as an ELF/DWARF load leaves it: its
// symbols (nm) as functions and globals with types and an address index, the
// Cortex-M system blocks above 0x80000000 beside them, its line table
// (readelf) and its image. The look-ups answer from the trees what the tools
// say, and with dumping on the six dump files appear in the support folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "firmware_symbols.h"
#include "kv/dbinfo/dump_files.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/host_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kvfw/firmware.h"

namespace kv::dbinfo {
namespace {

using testing::LineRow;
using testing::NmSymbol;

// These numbers tie symbols to types: load() puts a type under each and type_of() hands them out.
// The dump test meets 0x3EA again as "08-03EA" in symbol.dat and as "T03EA" in type.dat.
constexpr std::uint32_t kUnsignedLong = 0x3EA;
constexpr std::uint32_t kVolatileUnsignedLong = 0x3EB;
constexpr std::uint32_t kProcedure = 0x3EC;

struct SystemBlock {
  const char* name;
  std::uint32_t address;
  std::uint32_t size;
};
// SCB covers 0xE000ED00 to 0xE000ED3F and CoreDebug starts only at 0xE000EDF0, which leaves a hole
// to probe. For top_word, address plus size wraps to 0 in 32 bits, so a look-up that compares
// against an exclusive end would miss it.
constexpr SystemBlock kSystemBlocks[] = {
    {"SCB", 0xE000ED00, 0x40},
    {"CoreDebug", 0xE000EDF0, 0x10},
    {"top_word", 0xFFFFFFFC, 4},
};

bool is_data(char kind) { return std::string_view("BbDdRr").find(kind) != std::string_view::npos; }

// An array type of this many bytes, numbered from 0x1000 by its size.
std::uint32_t array_of(std::uint32_t size) {
  // For a system block the size enters the database nowhere but here, since its symbol is visible
  // from 0 to 0xFFFFFFFF. The data look-ups depend on total_size to know where such an object
  // ends.
  debug_more_record values;
  values.byte_size = 1;
  values.total_size = size;
  const std::uint32_t number = 0x1000 + size;
  // Objects of equal size share one number, so putting the same type a second time has to succeed
  // too.
  EXPECT_TRUE(PUT_DEBUG_TYPE_EXTENDED("u8[" + std::to_string(size) + "]", number, type_code::array, values));
  return number;
}

// The types an ELF load of the firmware leaves for its objects.
std::uint32_t type_of(const NmSymbol& s) {
  // Functions and unsized symbols leave here, so the lines below see sized data only. Anything
  // that is neither a function nor sized data gets type 0.
  if (!is_data(s.kind) || s.size == 0) return std::toupper(s.kind) == 'T' ? kProcedure : 0;
  // nm gives no types, so the two volatile words are picked out by name, and any other four-byte
  // object counts as a plain unsigned long.
  if (s.name == "kvfw_counter" || s.name == "kvfw_break_flag") return kVolatileUnsignedLong;
  return s.size == 4 ? kUnsignedLong : array_of(s.size);
}

// The constructor points the dump files at a temporary folder and reads the tool output, but puts
// no symbols. A test calls load() first and then, if it uses the look-up trees, build_trees().
class FirmwareLookups : public ::testing::Test {
 protected:
  FirmwareLookups() {
    set_support_folder_override(support_.path());
    set_debug_file_format(debug_file_format::ELFDWARF);
    symbols_ = testing::firmware_symbols();
    lines_ = testing::firmware_lines();
    // Stays 0 when there is no symbol called main; the tests use it as a program counter outside
    // kvfw_add.
    for (const NmSymbol& s : symbols_)
      if (s.name == "main") main_ = s.address;
  }

  // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT_TRUE ends only this
  // function and the test would otherwise go on with a half-filled database.
  void load() {
    debug_more_record word;
    word.byte_size = 4;
    ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("long unsigned int", kUnsignedLong, 7, word));
    debug_more_record qualified;
    // The qualifier carries no size of its own, only the number it refers to. The look-up at
    // KVFW_M4_COUNTER + 3 must still hit kvfw_counter, so the four bytes have to come from type
    // 0x3EA.
    qualified.referenced_type = kUnsignedLong;
    ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("volatile", kVolatileUnsignedLong, type_code::qualifier, qualified));
    ASSERT_TRUE(PUT_DEBUG_TYPE_EXTENDED("void ()", kProcedure, type_code::procedure, {}));
    for (const NmSymbol& s : symbols_) {
      const bool function = std::toupper(s.kind) == 'T';
      const std::uint8_t attribute = function          ? MAJOR_ATTR_FUNCTION
                                     : is_data(s.kind) ? MAJOR_ATTR_GLOBAL_VAR
                                                       : 0;
      // Functions are visible over their code, everything else everywhere
      // from its address up (so the last mapping symbol below a PC is the
      // innermost of its name).
      const std::uint32_t end = function && s.size != 0 ? s.address + s.size - 1 : 0xFFFFFFFF;
      // Sized data starts at 0 rather than at its own address, so a PC below the object still sees
      // it. The look-up of kvfw_counter from main and the "00000000...FFFFFFFF" scopes in
      // symbol.dat depend on this.
      const std::uint32_t start = is_data(s.kind) && s.size != 0 ? 0 : s.address;
      // Evaluating type_of(s) may itself put an array type, so the type is there before the symbol
      // that refers to it.
      ASSERT_TRUE(PUT_DEBUG_SYMBOL(attribute, 0, type_of(s), nullptr, start, end,
                                   static_cast<std::int32_t>(s.address), {}, s.name, nullptr));
      // The index holds what the debug information describes: objects and functions.
      if (s.size != 0) {
        // Mapping symbols such as "$d" have no size and stay out of the index. The count kept
        // alongside is the number of lines address.dat must have.
        ASSERT_TRUE(PUT_DEBUG_ADDRESS(s.address, get_last_debug_symbol()));
        ++indexed_;
      }
    }
    for (const SystemBlock& b : kSystemBlocks) {
      ASSERT_TRUE(PUT_DEBUG_SYMBOL(MAJOR_ATTR_GLOBAL_VAR, 0, array_of(b.size), nullptr, 0, 0xFFFFFFFF,
                                   static_cast<std::int32_t>(b.address), {}, b.name, nullptr));
      ASSERT_TRUE(PUT_DEBUG_ADDRESS(b.address, get_last_debug_symbol()));
      ++indexed_;
    }
    // The file is put again for each row and yields the same number for the same name, so files
    // end up numbered by first appearance in the line table.
    for (const LineRow& row : lines_)
      ASSERT_TRUE(PUT_DEBUG_LINE(row.address, PUT_DEBUG_FILE(row.file, true), row.line));
    const std::vector<std::uint8_t> image = testing::firmware_image();
    // The whole image goes in with one call and is split into blocks by the database.
    ASSERT_TRUE(PUT_OBJECT_RECORD(0, image));
    // Rounds up to whole blocks of 256: 600 bytes give (600 + 255) / 256 = 3 records.
    set_load_record_count(static_cast<std::uint32_t>((image.size() + 255) / 256));
    set_load_byte_count(static_cast<std::uint32_t>(image.size()));
  }

  // Comes after load(), so that the trees are built from the complete lists.
  static void build_trees() {
    build_line_tree();
    build_symbol_tree();
    build_address_tree();
  }

  kv::testing::SharedSandbox sandbox_;
  kv::testing::TempDir support_;
  std::vector<NmSymbol> symbols_;
  std::vector<LineRow> lines_;
  std::uint32_t main_ = 0;
  std::size_t indexed_ = 0;
};

TEST_F(FirmwareLookups, TheLineAtAnAddressIsOneTheLineTableGivesThere) {
  ASSERT_NO_FATAL_FAILURE(load());
  build_trees();
  ASSERT_GT(lines_.size(), 30u);
  // Several rows can share an address, and the look-up may return whichever it likes, so the test
  // accepts any file and line the table gives there.
  std::map<std::uint32_t, std::set<std::pair<std::string, std::int32_t>>> rows_at;
  for (const LineRow& row : lines_) rows_at[row.address].insert({row.file, row.line});
  for (const auto& [address, rows] : rows_at) {
    const debug_line_record* line = find_line_at_address(address);
    ASSERT_NE(line, nullptr) << std::hex << address;
    EXPECT_TRUE(rows.count({get_source_file_record(line->file_number)->name, line->line_number}) == 1)
        << std::hex << address;
  }
  // Checks both directions over the start of main: an address with a row has a line, and an
  // address between two rows has none, because the look-up does not fall back to the row before.
  for (std::uint32_t address = main_; address < main_ + 0x38; ++address) {
    EXPECT_EQ(find_line_at_address(address) != nullptr, rows_at.count(address) == 1) << std::hex << address;
  }
  // The name is already known from load(), so this put serves only to get its number.
  const std::uint32_t main_c = PUT_DEBUG_FILE("main.c", true);
  for (const LineRow& row : lines_) {
    if (row.file != "main.c") continue;
    // One source line can own code at several addresses; the look-up by file and line must return
    // the lowest of them.
    std::uint32_t lowest = 0xFFFFFFFF;
    for (const LineRow& other : lines_)
      if (other.file == row.file && other.line == row.line) lowest = std::min(lowest, other.address);
    ASSERT_NE(find_line_record(main_c, row.line), nullptr) << row.line;
    EXPECT_EQ(find_line_record(main_c, row.line)->address, lowest) << "main.c:" << row.line;
  }
}

TEST_F(FirmwareLookups, ANameAtAProgramCounterFindsItsInnermostScope) {
  ASSERT_NO_FATAL_FAILURE(load());
  build_trees();
  std::vector<std::uint32_t> data_marks;  // of the "$d" mapping symbols
  for (const NmSymbol& s : symbols_)
    if (s.name == "$d") data_marks.push_back(s.address);
  ASSERT_GE(data_marks.size(), 3u);
  // Thumb instructions lie on even addresses, hence steps of two. All marks at or below the PC are
  // in scope, and the highest has the narrowest one. With marks at 0 and 0x40, a PC of 0x3E finds
  // 0 and a PC of 0x50 finds 0x40.
  for (std::uint32_t pc = 0; pc < 0x120; pc += 2) {
    std::uint32_t innermost = 0;
    for (std::uint32_t mark : data_marks)
      if (mark <= pc) innermost = std::max(innermost, mark);
    const debug_symbol_record* found = find_debug_symbol("$d", pc, SCOPE_NORMAL);
    // The loop starts at PC 0, so this also needs a "$d" at address 0.
    ASSERT_NE(found, nullptr) << std::hex << pc;
    EXPECT_EQ(static_cast<std::uint32_t>(found->address), innermost) << std::hex << pc;
  }

  const debug_symbol_record* counter = find_debug_symbol("kvfw_counter", main_, SCOPE_NORMAL);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(counter->address), KVFW_M4_COUNTER);
  ASSERT_NE(find_debug_symbol("kvfw_add", KVFW_M4_ADD + 2, SCOPE_NORMAL), nullptr);
  // The flag speaks of the latest look-up, so it is read right after each: false after a hit, true
  // when the name exists but its scope does not cover the PC.
  EXPECT_FALSE(get_symbol_out_of_scope());
  EXPECT_EQ(find_debug_symbol("kvfw_add", main_, SCOPE_NORMAL), nullptr) << "outside its code";
  EXPECT_TRUE(get_symbol_out_of_scope());
  // The relaxed mode returns a function even from outside its code, though an unknown name still
  // gives nullptr.
  const debug_symbol_record* relaxed = find_debug_symbol("kvfw_add", main_, SCOPE_RELAX_FOR_SUBROUTINE);
  ASSERT_NE(relaxed, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(relaxed->address), KVFW_M4_ADD);
  EXPECT_EQ(find_debug_symbol("kvfw_absent", main_, SCOPE_RELAX_FOR_SUBROUTINE), nullptr);
}

TEST_F(FirmwareLookups, ADataAddressFindsTheObjectThatHoldsIt) {
  ASSERT_NO_FATAL_FAILURE(load());
  build_trees();
  struct Case {
    std::uint32_t address;
    const char* expected;  // nullptr: none
  };
  // Most rows probe the edge of an object: its last byte belongs to it and the next one does not,
  // as with 0xE000ED3F and 0xE000ED40. The pair 0x7FFFFFFF and 0x80000000 straddles the point
  // where a signed comparison would turn the order round, and 0xFFFFFFFB lies one byte below
  // top_word.
  const Case cases[] = {
      {KVFW_M4_COUNTER, "kvfw_counter"},
      {KVFW_M4_COUNTER + 1, "kvfw_counter"},
      {KVFW_M4_COUNTER + 3, "kvfw_counter"},
      {KVFW_M4_FLOAT_RESULT + 1, "kvfw_float_result"},
      {KVFW_M4_INITIALISED + 2, "kvfw_initialised"},
      {KVFW_M4_VECTORS + 0x3F, "kvfw_vectors"},
      {KVFW_M4_BREAK_FLAG + 4, nullptr},
      {KVFW_M4_SCALE + 4, nullptr},
      {0x7FFFFFFF, nullptr},
      {0x80000000, nullptr},
      {0xE000ED00, "SCB"},
      {0xE000ED3F, "SCB"},
      {0xE000ED40, nullptr},
      {0xE000EDFC, "CoreDebug"},
      {0xE000EE00, nullptr},
      {0xFFFFFFFB, nullptr},
      {0xFFFFFFFF, "top_word"},
  };
  for (const Case& c : cases) {
    const debug_address_record* found = find_symbol_at_data_address(c.address);
    if (c.expected == nullptr) {
      // The message reads found->symbol only when the expectation fails, which means found is not
      // null; GoogleTest does not evaluate the streamed part otherwise.
      EXPECT_EQ(found, nullptr) << std::hex << c.address << ": " << found->symbol->name;
    } else {
      ASSERT_NE(found, nullptr) << std::hex << c.address;
      EXPECT_EQ(found->symbol->name, c.expected) << std::hex << c.address;
    }
  }
  // Unlike the look-up above, these ask the index with the start address of an object.
  EXPECT_EQ(find_address_record(0xE000EDF0)->symbol->name, "CoreDebug");
  EXPECT_EQ(find_address_record(KVFW_M4_SCALE)->symbol->name, "kvfw_scale");
}

TEST_F(FirmwareLookups, WithDumpingOnTheSixDumpFilesAppear) {
  // No trees are built here, so the dumps have to work from the record lists alone.
  ASSERT_NO_FATAL_FAILURE(load());
  // While dumping is off each function must return false and also leave the folder empty, which
  // the check after the loop confirms.
  for (bool (*dump)() : {dump_object_records, dump_file_records, dump_line_records, dump_symbol_records,
                         dump_address_records, dump_type_records})
    EXPECT_FALSE(dump()) << "dumping is off";
  EXPECT_TRUE(std::filesystem::is_empty(support_.path()));

  set_load_dump_enabled(true);
  for (bool (*dump)() : {dump_object_records, dump_file_records, dump_line_records, dump_symbol_records,
                         dump_address_records, dump_type_records})
    EXPECT_TRUE(dump());
  const auto lines_of = [this](const char* name) {
    std::vector<std::string> lines;
    std::istringstream text(kv::testing::read_file(support_.file(name)));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  };
  const std::vector<std::string> symbols = lines_of("symbol.dat");
  EXPECT_EQ(symbols.size(), symbols_.size() + std::size(kSystemBlocks));
  // Builds the expected text with a fixed scope of 0 to 0xFFFFFFFF, so it fits only data objects
  // that load() made visible everywhere. The prefix ends in the type number.
  const auto symbol_line = [](const char* prefix, std::uint32_t address, const char* name) {
    char text[80];
    std::snprintf(text, sizeof text, "%s 00000000...FFFFFFFF %08X %s", prefix, address, name);
    return std::string(text);
  };
  EXPECT_EQ(std::count(symbols.begin(), symbols.end(),
                       symbol_line("08-03EA", KVFW_M4_INITIALISED, "kvfw_initialised")),
            1);
  EXPECT_EQ(
      std::count(symbols.begin(), symbols.end(), symbol_line("08-03EB", KVFW_M4_COUNTER, "kvfw_counter")), 1);
  EXPECT_EQ(lines_of("line.dat").size(), lines_.size());
  EXPECT_EQ(lines_of("address.dat").size(), indexed_);
  // The order is that of first appearance in the readelf line table, as load() put the files row
  // by row.
  EXPECT_EQ(lines_of("file.dat"),
            (std::vector<std::string>{" 00000001  startup.c", " 00000002  types.c", " 00000003  main.c",
                                      " 00000004  types_cpp.cpp"}));
  const std::vector<std::string> blocks = lines_of("datalist.dat");
  ASSERT_GT(blocks.size(), 4u);
  EXPECT_EQ(blocks[1], "Total Bytes = " + std::to_string(testing::firmware_image().size()));
  EXPECT_EQ(blocks[3], "Address $00000000(length=0100) :");
  EXPECT_EQ(lines_of("type.dat").at(0), "T03EA(0007) long unsigned int");
}

}  // namespace
}  // namespace kv::dbinfo
