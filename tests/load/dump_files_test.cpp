// The load log "test.dat", the object dump "load.dat" and the database's
// dumps while the dump flag is on: their lines, where they may be written,
// and the dumps of an IEEE-695 and an ImageCraft load against golden ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ieee695_writer.h"
#include "imagecraft_fixtures.h"
#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

using kv::testing::read_file;
using kv::testing::TempDir;

// The support folder below `host`, and TMPDIR (where the private diagnostic
// folder is made) in `temp`.
class DumpFiles : public LoadFixture {
 protected:
  DumpFiles() {
    // Only the owner may write to this folder, the condition under which the dumps go there. The
    // test that opens it to others relies on this starting state.
    support = host.make_dir("dbgplug/Kelvane");
    ::chmod(support.c_str(), 0700);
    sandbox.host.set_folder(host.file("lib.so"));
    // The value is copied before `setenv`, which may invalidate the pointer from `getenv`. The
    // optional tells a variable that was unset from one that was empty.
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir = old;
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    // The flag is global to the database, so it is set for each test and not inherited from the
    // one before, which may have switched it off.
    dbinfo::set_load_dump_enabled(true);
    // 18 bytes are two more than a dump row holds, so the object dump shows a full row of 16 and a
    // short one of 2.
    input = write("prog.s19", lines({srecord(1, 0x0100, pattern(18))}));
  }
  ~DumpFiles() override {
    // The environment belongs to the whole process. A variable that was unset before is removed
    // again, as an empty value would be a different state for later tests.
    if (saved_tmpdir)
      ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // Uses the effective user id, so for user 1000 the folder is kvdebug-1000 below the temporary
  // one.
  std::string private_folder() const { return temp.path() + "/kvdebug-" + std::to_string(::geteuid()); }
  static bool exists(const std::string& path) {
    struct stat info {};
    // `lstat` looks at the entry itself, so a link counts as existing even if its target doesn't.
    // The word `struct` above is needed because a function named `stat` hides the type.
    return ::lstat(path.c_str(), &info) == 0;
  }

  TempDir host;
  TempDir temp;
  std::string support;
  std::string input;
  std::optional<std::string> saved_tmpdir;
};

TEST_F(DumpFiles, TheLogTellsTheDetectionAndTheDumpHoldsEveryBlock) {
  ASSERT_TRUE(load_file(input, load_type::Load_All)) << output_text();
  EXPECT_EQ(read_file(support + "/test.dat"),
            "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\n"
            "01 - S-RECORD/Kelvane-MAPValid file found.\n");
  // The bytes start at 01 and rise by 7: the first row ends at 6A, and 71 and 78 follow on their
  // own row.
  EXPECT_EQ(read_file(support + "/load.dat"),
            "\ndebug_dll_load_address = 00000100\n"
            " 01080F161D242B323940474E555C636A\n"
            " 7178\n"
            "\n");
  for (const char* dump : {"datalist.dat", "file.dat", "line.dat", "symbol.dat", "address.dat", "type.dat"})
    EXPECT_TRUE(exists(support + "/" + dump)) << dump;
  EXPECT_FALSE(output_has("Diagnostic files go to"));
}

TEST_F(DumpFiles, TheLogGrowsWithEveryLoadAndIsOnDiskAfterEach) {
  ASSERT_TRUE(load_file(input, load_type::Load_All));
  // No reader accepts this text, so all five are tried and each logs its cause. The first load
  // stopped at reader 01, which accepted the file.
  EXPECT_FALSE(load_file(write("x.txt", "text\n"), load_type::Load_All));
  // The first load's two lines must still stand at the top: a log opened afresh for every load
  // would hold the second part alone.
  EXPECT_EQ(
      read_file(support + "/test.dat"),
      "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\n"
      "01 - S-RECORD/Kelvane-MAPValid file found.\n"
      "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\n"
      "01 - S-RECORD/Kelvane-MAPValid file NOT found.\n"
      " Cause = ERROR - Neither MAP nor S-Record file " +
          files.file("x.txt") +
          " exists.\n"
          "02 - IEEE695         Valid file NOT found.\n"
          " Cause = ERROR - Invalid 695 header, no Module Beginning. The file ends inside the name at offset "
          "1.\n"
          "03 - ELF/DWARF       Valid file NOT found.\n"
          " Cause = ERROR - Invalid ELF header.\n"
          "04 - ImageCraft(v1.1)Valid file NOT found.\n"
          " Cause = ERROR - Unexpected text at line 1.\n"
          "05 - Intel HEX       Valid file NOT found.\n"
          " Cause = ERROR - Unexpected text in file " +
          files.file("x.txt") + ", line 1\n\n");
}

TEST_F(DumpFiles, ASupportFolderOthersMayWriteLeavesThemToTheUsersPrivateFolder) {
  // With mode 0777 other users could plant or replace files here, so both dumps move to the
  // private folder and the user is told where they went.
  ASSERT_EQ(::chmod(support.c_str(), 0777), 0);
  ASSERT_TRUE(load_file(input, load_type::Load_All)) << output_text();
  EXPECT_FALSE(read_file(private_folder() + "/test.dat").empty());
  EXPECT_FALSE(read_file(private_folder() + "/load.dat").empty());
  EXPECT_FALSE(exists(support + "/test.dat"));
  EXPECT_FALSE(exists(support + "/load.dat"));
  EXPECT_TRUE(output_has("Diagnostic files go to " + private_folder() + "/")) << output_text();
}

TEST_F(DumpFiles, ALinkOfTheirNameIsNotFollowed) {
  const std::string victim = host.write_file("victim", "untouched");
  // The links are in place before the load opens its files. Following one would overwrite
  // `victim`, so its unchanged text is the proof, while the load itself still succeeds.
  ASSERT_EQ(::symlink(victim.c_str(), (support + "/load.dat").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (support + "/test.dat").c_str()), 0);
  EXPECT_TRUE(load_file(input, load_type::Load_All)) << "diagnostics never change the outcome";
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_TRUE(output_has("ERROR - " + support + "/load.dat not written: it is a link or not a regular file."))
      << output_text();
  EXPECT_TRUE(output_has("ERROR - " + support + "/test.dat not written"));
}

// What each reader stored, dump by dump, checked once by hand against the
// demo files; `{dir}` stands for the folder of the input.
struct GoldenDump {
  const char* file;
  std::string text;
};

void expect_dumps(const std::string& support, const std::string& dir,
                  const std::vector<GoldenDump>& goldens) {
  for (const GoldenDump& golden : goldens) {
    std::string expected = golden.text;
    // Each search starts again at the front and ends when no placeholder is left, so `dir` must
    // not contain "{dir}" itself. The 5 is the placeholder's length.
    for (std::size_t at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}"))
      expected.replace(at, 5, dir);
    EXPECT_EQ(read_file(support + "/" + golden.file), expected) << golden.file;
  }
}

TEST_F(DumpFiles, AnIeee695LoadWritesTheGoldenDumps) {
  const std::string demo = write("demo.695", ieee695::demo_module(0x20000000).file());
  ASSERT_TRUE(load_file(demo, load_type::Load_All)) << output_text();
  // Symbols are listed by name and addresses by value. `inner` and `sum` hold the small values 5
  // and 8 instead of memory addresses, so they appear in symbol.dat but not in address.dat. The
  // three data records add up to 0x20 + 0x10 + 0x10 = 64 bytes and stay separate although they
  // touch.
  expect_dumps(support, files.path(),
               {{"datalist.dat",
                 "Total Records = 3\n"
                 "Total Bytes = 64\n"
                 "\n"
                 "Address $20000000(length=0020) :\n"
                 " 030A11181F262D343B424950575E656C\n"
                 " 737A81888F969DA4ABB2B9C0C7CED5DC\n"
                 "Address $20000020(length=0010) :\n"
                 " 0910171E252C333A41484F565D646B72\n"
                 "Address $20000030(length=0010) :\n"
                 " 0910171E252C333A41484F565D646B72\n"},
                {"file.dat", " 00000001  demo.c\n"},
                {"line.dat",
                 "20000010 demo.c/   10\n"
                 "20000018 demo.c/   11\n"
                 "20000020 demo.c/   14\n"},
                {"symbol.dat",
                 "08-0007 00000000...FFFFFFFF 20000100 counter\n"
                 "08-0000 00000000...FFFFFFFF 20000000 entry\n"
                 "02-0004 20000018...2000001F 00000005 inner\n"
                 "06-0000 20000010...2000002F 20000018 loop\n"
                 "04-0100 00000000...FFFFFFFF 20000010 main\n"
                 "01-0007 20000010...2000002F 00000008 sum\n"},
                {"address.dat",
                 "20000000 0008-0000 entry\n"
                 "20000010 0004-0100 main\n"
                 "20000018 0006-0000 loop\n"
                 "20000100 0008-0007 counter\n"},
                {"type.dat",
                 "T0100(005A) word_pair\n"
                 " 82010002\n"}});
}

TEST_F(DumpFiles, AnImageCraftLoadWritesTheGoldenDumps) {
  ASSERT_TRUE(load_file(write("demo.dbg", imagecraft_demo()), load_type::Load_All)) << output_text();
  // The file carries debug records and no program bytes, hence the empty data list. Negative
  // offsets show as unsigned hex, so FFFFFFFE for `count` is -2. The four symbols marked 62 hold
  // such offsets and are left out of address.dat, which lists the other six of the ten. Type
  // numbers are hex: T03E9 is 1001.
  expect_dumps(support, files.path(),
               {{"datalist.dat",
                 "Total Records = 0\n"
                 "Total Bytes = 0\n"
                 "\n"},
                {"file.dat",
                 " 00000001  {dir}/main.c\n"
                 " 00000002  {dir}/util.c\n"},
                {"line.dat",
                 "00001000 {dir}/main.c/   10\n"
                 "00001004 {dir}/main.c/   11\n"
                 "0000100A {dir}/main.c/   12\n"
                 "00001010 {dir}/main.c/   13\n"
                 "00001100 {dir}/util.c/    3\n"
                 "00001108 {dir}/util.c/    4\n"},
                {"symbol.dat",
                 "62-0005 00001000...00001012 FFFFFFFE count\n"
                 "04-0058 00001100...0000110A 00001100 helper\n"
                 "62-03F0 00001000...00001012 FFFFFFFA here\n"
                 "04-0058 00001000...00001012 00001000 main\n"
                 "62-0006 00001100...0000110A 00000004 n\n"
                 "08-03EB 00001000...00001012 20000100 origin\n"
                 "08-000A 00001100...0000110A 20000140 ratio\n"
                 "08-03ED 00001000...00001012 20000110 samples\n"
                 "08-0007 00001000...00001012 20000130 ticks\n"
                 "62-03EF 00001000...00001012 FFFFFFF6 v\n"},
                {"address.dat",
                 "00001000 0004-0058 main\n"
                 "00001100 0004-0058 helper\n"
                 "20000100 0008-03EB origin\n"
                 "20000110 0008-03ED samples\n"
                 "20000130 0008-0007 ticks\n"
                 "20000140 0008-000A ratio\n"},
                {"type.dat",
                 "T03E9(004F) 1001\n"
                 "T03EB(0053) point\n"
                 "T03EC(004F) 1004\n"
                 "T03EA(0053) node\n"
                 "T03ED(005A) 1005\n"
                 "T03EE(005A) 1006\n"
                 "T03EF(0055) value\n"
                 "T03F0(004F) 1008\n"}});
}

TEST_F(DumpFiles, NothingIsWrittenWithTheDumpFlagOff) {
  // Has to come before the load, since the fixture has just switched the flag on. The three files
  // checked stand for the log, the object dump and the database's dumps, which all depend on it.
  dbinfo::set_load_dump_enabled(false);
  ASSERT_TRUE(load_file(input, load_type::Load_All));
  EXPECT_FALSE(exists(support + "/test.dat"));
  EXPECT_FALSE(exists(support + "/load.dat"));
  EXPECT_FALSE(exists(support + "/datalist.dat"));
}

}  // namespace
}  // namespace kv::load::testing
