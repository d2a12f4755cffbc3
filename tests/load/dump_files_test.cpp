// The load log "test.dat", the object dump "load.dat" and the database's
// dumps while the dump flag is on: their lines, and where they may be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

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
    support = host.make_dir("dbgplug/Kelvane");
    ::chmod(support.c_str(), 0700);
    sandbox.host.set_folder(host.file("lib.so"));
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir = old;
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    dbinfo::set_load_dump_enabled(true);
    input = write("prog.s19", lines({srecord(1, 0x0100, pattern(18))}));
  }
  ~DumpFiles() override {
    if (saved_tmpdir)
      ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::string private_folder() const { return temp.path() + "/kvdebug-" + std::to_string(::geteuid()); }
  static bool exists(const std::string& path) {
    struct stat info {};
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
  EXPECT_FALSE(load_file(write("x.txt", "text\n"), load_type::Load_All));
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
  ASSERT_EQ(::symlink(victim.c_str(), (support + "/load.dat").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (support + "/test.dat").c_str()), 0);
  EXPECT_TRUE(load_file(input, load_type::Load_All)) << "diagnostics never change the outcome";
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_TRUE(output_has("ERROR - " + support + "/load.dat not written: it is a link or not a regular file."))
      << output_text();
  EXPECT_TRUE(output_has("ERROR - " + support + "/test.dat not written"));
}

TEST_F(DumpFiles, NothingIsWrittenWithTheDumpFlagOff) {
  dbinfo::set_load_dump_enabled(false);
  ASSERT_TRUE(load_file(input, load_type::Load_All));
  EXPECT_FALSE(exists(support + "/test.dat"));
  EXPECT_FALSE(exists(support + "/load.dat"));
  EXPECT_FALSE(exists(support + "/datalist.dat"));
}

}  // namespace
}  // namespace kv::load::testing
