// The six dump files against golden text, and where they may and may not be
// written: never through a link, never over anything but a regular file,
// never into a folder others can write to.
#include "kv/dbinfo/dump_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/host_settings.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::dbinfo {
namespace {

namespace fs = std::filesystem;
using kv::testing::read_file;

struct DumpFile {
  const char* name;
  std::function<bool()> dump;
};
const std::vector<DumpFile> kDumps = {
    {"datalist.dat", dump_object_records}, {"file.dat", dump_file_records},
    {"line.dat", dump_line_records},       {"symbol.dat", dump_symbol_records},
    {"address.dat", dump_address_records}, {"type.dat", dump_type_records},
};

// Bytes 0, 1, 2 and so on. The dumps print 16 to a row, so 17 bytes spill one onto a second row
// and 16 fill exactly one, with no empty row after it.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Returns void because the ASSERT macros need it; callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop when a put fails. Records go in out of address and name order, so the golden text also
// proves the sorting.
void fill_database() {
  set_debug_file_format(debug_file_format::ELFDWARF);
  ASSERT_EQ(PUT_DEBUG_FILE("main.c", false), 1u);
  ASSERT_EQ(PUT_DEBUG_FILE("util/lib.c", false), 2u);
  ASSERT_TRUE(PUT_DEBUG_LINE(0x80000000, 2, 7));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x104, 1, 12345));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x100, 1, 10));
  // No file 9 was put, so this line must be dumped as "(no file 9)" and not be dropped.
  ASSERT_TRUE(PUT_DEBUG_LINE(0x200, 9, 3));
  // The third argument appears as four hex digits in brackets: 'T' is 0x54 and gives (0054), while
  // the 7 of the next type gives (0007).
  ASSERT_TRUE(PUT_DEBUG_TYPE("counter_t", 0x3EA, 'T', counting_bytes(17)));
  ASSERT_TRUE(PUT_DEBUG_TYPE("plain", 0x3EB, 7, {}));
  ASSERT_TRUE(PUT_DEBUG_TYPE("sixteen", 0x13EC, 'S', counting_bytes(16)));
  // A failing ASSERT leaves only the lambda, which is why each call below is wrapped as well.
  const auto put_symbol = [](std::uint8_t attribute, std::uint32_t type, std::uint32_t start,
                             std::uint32_t end, std::int32_t address, const char* name) {
    ASSERT_TRUE(PUT_DEBUG_SYMBOL(attribute, 0, type, nullptr, start, end, address, {}, name, nullptr));
  };
  ASSERT_NO_FATAL_FAILURE(put_symbol(8, 0x3EA, 0, 0xFFFFFFFF, 0x20000000, "counter"));
  // The address record takes the symbol put last, so it has to follow its own symbol before
  // another one is put.
  ASSERT_TRUE(PUT_DEBUG_ADDRESS(0x20000000, get_last_debug_symbol()));
  ASSERT_NO_FATAL_FAILURE(put_symbol(8, 0x10, 0x100, 0x1FF, 0x100, "alpha"));
  ASSERT_TRUE(PUT_DEBUG_ADDRESS(0x100, get_last_debug_symbol()));
  // A second "alpha" shows how equal names are ordered, and the negative address shows the 32-bit
  // form: -4 is dumped as FFFFFFFC.
  ASSERT_NO_FATAL_FAILURE(put_symbol(1, 0x10, 0x100, 0x10F, -4, "alpha"));
  ASSERT_NO_FATAL_FAILURE(put_symbol(2, 0x10, 0x100, 0x1FF, 5, "r"));
  ASSERT_TRUE(PUT_OBJECT_RECORD(0x2000, counting_bytes(17)));
  ASSERT_TRUE(PUT_OBJECT_RECORD(0x1000, std::vector<std::uint8_t>{1, 2, 3}));
  // The totals in the head of datalist.dat come from these counters, so they are set to match the
  // two records: 17 + 3 = 20 bytes.
  set_load_record_count(2);
  set_load_byte_count(20);
}

// Lengths are hex (17 bytes is 0011) and line numbers are right-aligned to five places. Addresses
// sort as unsigned, which puts 80000000 last.
const std::vector<std::pair<std::string, std::string>> kGolden = {
    {"datalist.dat",
     "Total Records = 2\n"
     "Total Bytes = 20\n"
     "\n"
     "Address $00001000(length=0003) :\n"
     " 010203\n"
     "Address $00002000(length=0011) :\n"
     " 000102030405060708090A0B0C0D0E0F\n"
     " 10\n"},
    {"file.dat",
     " 00000001  main.c\n"
     " 00000002  util/lib.c\n"},
    {"line.dat",
     "00000100 main.c/   10\n"
     "00000104 main.c/12345\n"
     "00000200 (no file 9)/    3\n"
     "80000000 util/lib.c/    7\n"},
    {"symbol.dat",
     "01-0010 00000100...0000010F FFFFFFFC alpha\n"
     "08-0010 00000100...000001FF 00000100 alpha\n"
     "08-03EA 00000000...FFFFFFFF 20000000 counter\n"
     "02-0010 00000100...000001FF 00000005 r\n"},
    {"address.dat",
     "00000100 0008-0010 alpha\n"
     "20000000 0008-03EA counter\n"},
    {"type.dat",
     "T03EA(0054) counter_t\n"
     " 000102030405060708090A0B0C0D0E0F\n"
     " 10\n"
     "T03EB(0007) plain\n"
     "T13EC(0053) sixteen\n"
     " 000102030405060708090A0B0C0D0E0F\n"},
};

class DumpFiles : public ::testing::Test {
 protected:
  // Pointing TMPDIR at a folder of the test's own makes the private folder appear there and not in
  // the machine's shared one.
  DumpFiles() : old_tmpdir_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    sandbox_.host.install();
    set_load_dump_enabled(true);
  }
  // Runs before the members are destroyed, so TMPDIR is back before temp_ goes. An empty former
  // value counts as unset.
  ~DumpFiles() override {
    if (old_tmpdir_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    }
  }

  // The support folder below a host folder, with these permissions.
  std::string support_folder_with_mode(fs::perms mode) {
    const std::string folder = support_.make_dir("dbgplug/Kelvane");
    // Set explicitly, so the mode under test does not depend on the umask.
    fs::permissions(folder, mode);
    sandbox_.host.set_folder(support_.file("libdebugcore.so"));
    return folder + "/";
  }
  std::string private_folder() const {
    // The effective user id is part of the name, so user 1000 gets kvdebug-1000.
    return temp_.path() + "/kvdebug-" + std::to_string(::geteuid()) + "/";
  }
  bool dump_all() {
    bool all = true;
    // The dump stands before the && so that it runs even after an earlier one failed.
    for (const DumpFile& d : kDumps) all = d.dump() && all;
    return all;
  }
  int status_lines_with(const std::string& text) const {
    int n = 0;
    for (const std::string& line : sandbox_.host.output()) n += line.find(text) != std::string::npos;
    return n;
  }

  kv::testing::TempDir support_;
  kv::testing::TempDir elsewhere_;
  kv::testing::TempDir temp_;
  std::string old_tmpdir_;
  kv::testing::SharedSandbox sandbox_;
};

TEST_F(DumpFiles, EachFileHoldsItsRecordsAsTheGoldenText) {
  const std::string folder = support_folder_with_mode(fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(fill_database());
  EXPECT_TRUE(dump_all());
  for (const auto& [name, text] : kGolden) EXPECT_EQ(read_file(folder + name), text) << name;
  EXPECT_EQ(status_lines_with("Diagnostic files go to"), 0) << "the user's own support folder needs no word";
  EXPECT_FALSE(fs::exists(private_folder()));

  // With the trees built, the same records are dumped again and must give the same text in the
  // same order.
  build_line_tree();
  build_symbol_tree();
  build_address_tree();
  for (const DumpFile& d : kDumps) EXPECT_TRUE(d.dump());
  for (const auto& [name, text] : kGolden)
    EXPECT_EQ(read_file(folder + name), text) << name << " from the trees";
}

TEST_F(DumpFiles, NothingIsWrittenWhileDumpingIsOff) {
  const std::string folder = support_folder_with_mode(fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(fill_database());
  set_load_dump_enabled(false);
  for (const DumpFile& d : kDumps) EXPECT_FALSE(d.dump()) << d.name;
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(DumpFiles, AnEmptyDatabaseGivesEmptyFilesAndAnOlderFileIsReplaced) {
  const std::string folder = support_folder_with_mode(fs::perms::owner_all);
  // Far longer than anything written in its place, so any remainder of the old content would show.
  support_.write_file("dbgplug/Kelvane/file.dat", std::string(5000, 'x'));
  EXPECT_TRUE(dump_all());
  EXPECT_EQ(read_file(folder + "file.dat"), "");
  EXPECT_EQ(read_file(folder + "datalist.dat"), "Total Records = 0\nTotal Bytes = 0\n\n");
  for (const char* name : {"line.dat", "symbol.dat", "address.dat", "type.dat"}) {
    EXPECT_EQ(read_file(folder + name), "") << name;
  }
}

// A planted link, a FIFO or a folder in the name's place is left alone, and
// whatever a link points to stays as it was.
TEST_F(DumpFiles, ALinkOrAnythingButARegularFileIsNotWrittenThrough) {
  const std::string folder = support_folder_with_mode(fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(fill_database());
  const std::string victim = elsewhere_.write_file("precious.txt", "keep me");
  fs::create_symlink(victim, folder + "symbol.dat");
  fs::create_symlink(elsewhere_.file("absent.txt"), folder + "line.dat");
  // Opening a FIFO for writing normally waits for a reader, and there is none here, so the dump
  // must refuse it without hanging.
  ASSERT_EQ(::mkfifo((folder + "address.dat").c_str(), 0600), 0);
  fs::create_directory(folder + "type.dat");

  EXPECT_FALSE(dump_symbol_records());
  EXPECT_FALSE(dump_line_records());
  EXPECT_FALSE(dump_address_records());
  EXPECT_FALSE(dump_type_records());
  EXPECT_TRUE(dump_file_records()) << "the other files are written as ever";

  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_TRUE(fs::is_symlink(folder + "symbol.dat"));
  EXPECT_FALSE(fs::exists(elsewhere_.file("absent.txt"))) << "a dangling link creates nothing";
  EXPECT_TRUE(fs::is_fifo(folder + "address.dat"));
  EXPECT_TRUE(fs::is_empty(folder + "type.dat"));
  for (const char* name : {"symbol.dat", "line.dat", "address.dat", "type.dat"}) {
    EXPECT_EQ(status_lines_with(std::string("ERROR - ") + folder + name + " not written"), 1) << name;
  }
}

// Group- or world-writable, or missing: the files go to the user's private
// folder, which the status output names once.
TEST_F(DumpFiles, AFolderOthersMayWriteToGetsNothing) {
  for (fs::perms mode : {fs::perms::all, fs::perms::owner_all | fs::perms::group_all}) {
    sandbox_.host.clear_output();
    const std::string folder = support_folder_with_mode(mode);
    // The second pass fills the database again, and fill_database expects its files to be numbered
    // 1 and 2 from a fresh start.
    clear_debug_records();
    clear_object_records();
    ASSERT_NO_FATAL_FAILURE(fill_database());
    EXPECT_TRUE(dump_all());
    EXPECT_TRUE(fs::is_empty(folder));
    for (const auto& [name, text] : kGolden) EXPECT_EQ(read_file(private_folder() + name), text) << name;
    EXPECT_EQ(fs::status(private_folder()).permissions(), fs::perms::owner_all);
    // The output is cleared on each pass, so the second one expects 0: the folder was already
    // named in the first.
    EXPECT_EQ(status_lines_with("Diagnostic files go to " + private_folder()), mode == fs::perms::all ? 1 : 0)
        << "named when first used";
  }
  sandbox_.host.set_folder("/nonexistent/libdebugcore.so");
  EXPECT_TRUE(dump_type_records());
  // Relies on type.dat being the last entry of kGolden.
  EXPECT_EQ(read_file(private_folder() + "type.dat"), kGolden.back().second);
}

TEST_F(DumpFiles, APrivateFolderThatIsALinkOrOpenToOthersIsRefused) {
  support_folder_with_mode(fs::perms::all);
  ASSERT_NO_FATAL_FAILURE(fill_database());
  const std::string private_path = private_folder();
  // The trailing slash is cut off because the link itself has to be created, and later removed,
  // under the plain name.
  const std::string own = private_path.substr(0, private_path.size() - 1);
  fs::create_directory_symlink(elsewhere_.path(), own);
  EXPECT_FALSE(dump_file_records());
  EXPECT_TRUE(fs::is_empty(elsewhere_.path()));
  EXPECT_EQ(
      status_lines_with("file.dat not written: " + private_path + " is not a folder of this user's alone"),
      1);

  // Removes the link only, not the folder it points to, and frees the name for a real folder.
  fs::remove(own);
  fs::create_directory(own);
  // Mode 0750: the group can read but not write, and that is already enough for the private folder
  // to be refused.
  fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(dump_file_records());
  EXPECT_TRUE(fs::is_empty(own));
}

}  // namespace
}  // namespace kv::dbinfo
