// The load log "test.dat" and the object dump "load.dat" while the dump flag
// is on: their lines, and where they may be written.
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

// The support folder below `host`, the working folder `work`, and TMPDIR
// (where the private diagnostic folder is made) in `temp`.
class DumpFiles : public LoadFixture {
 protected:
  DumpFiles() {
    support = host.make_dir("dbgplug/Kelvane");
    ::chmod(support.c_str(), 0700);
    sandbox.host.set_folder(host.file("lib.so"));
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir = old;
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    saved_cwd = ::getcwd(nullptr, 0);
    EXPECT_EQ(::chdir(work.path().c_str()), 0);
    dbinfo::set_load_dump_enabled(true);
    input = write("prog.s19", lines({srecord(1, 0x0100, pattern(18))}));
  }
  ~DumpFiles() override {
    EXPECT_EQ(::chdir(saved_cwd), 0);
    std::free(saved_cwd);
    if (saved_tmpdir)
      ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::string private_folder() const {
    return temp.path() + "/kv-diagnostics-" + std::to_string(::geteuid());
  }

  TempDir host;
  TempDir work;
  TempDir temp;
  std::string support;
  std::string input;
  std::optional<std::string> saved_tmpdir;
  char* saved_cwd = nullptr;
};

TEST_F(DumpFiles, TheLogTellsTheDetectionAndTheDumpHoldsEveryBlock) {
  ASSERT_TRUE(load_file(input, load_type::Load_All)) << output_text();
  EXPECT_EQ(read_file(support + "/test.dat"),
            "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\n"
            "01 - S-RECORD/Kelvane-MAPValid file found.\n");
  EXPECT_EQ(read_file(work.file("load.dat")),
            "\ndebug_dll_load_address = 00000100\n"
            " 01080F161D242B323940474E555C636A\n"
            " 7178\n"
            "\n");
  EXPECT_FALSE(output_has("Diagnostic file"));
}

TEST_F(DumpFiles, AnUnknownFileIsLoggedWithTheCauseOfEveryModule) {
  EXPECT_FALSE(load_file(write("x.txt", "text\n"), load_type::Load_All));
  EXPECT_EQ(read_file(support + "/test.dat"),
            "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\n"
            "01 - S-RECORD/Kelvane-MAPValid file NOT found.\n"
            " Cause = ERROR - Neither MAP nor S-Record file " +
                files.file("x.txt") +
                " exists.\n"
                "05 - Intel HEX       Valid file NOT found.\n"
                " Cause = ERROR - Unexpected text in file " +
                files.file("x.txt") + ", line 1\n\n");
}

TEST_F(DumpFiles, FoldersOthersMayWriteAreLeftForTheUsersPrivateFolder) {
  ASSERT_EQ(::chmod(support.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(work.path().c_str(), 0777), 0);
  ASSERT_TRUE(load_file(input, load_type::Load_All)) << output_text();
  EXPECT_FALSE(kv::testing::read_file(private_folder() + "/test.dat").empty());
  EXPECT_FALSE(kv::testing::read_file(private_folder() + "/load.dat").empty());
  struct stat info {};
  EXPECT_NE(::stat((support + "/test.dat").c_str(), &info), 0);
  EXPECT_NE(::stat(work.file("load.dat").c_str(), &info), 0);
  EXPECT_TRUE(output_has("Diagnostic file " + private_folder() + "/load.dat (" + work.path() +
                         " is not a folder of this user closed to others)."))
      << output_text();
}

TEST_F(DumpFiles, ALinkOfTheDumpsNameIsNotFollowed) {
  const std::string victim = host.write_file("victim", "untouched");
  ASSERT_EQ(::symlink(victim.c_str(), work.file("load.dat").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (support + "/test.dat").c_str()), 0);
  EXPECT_TRUE(load_file(input, load_type::Load_All)) << "diagnostics never change the outcome";
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_TRUE(output_has("The diagnostic file load.dat could not be written."));
  EXPECT_TRUE(output_has("The diagnostic file test.dat could not be written."));
}

TEST_F(DumpFiles, NothingIsWrittenWithTheDumpFlagOff) {
  dbinfo::set_load_dump_enabled(false);
  ASSERT_TRUE(load_file(input, load_type::Load_All));
  struct stat info {};
  EXPECT_NE(::stat((support + "/test.dat").c_str(), &info), 0);
  EXPECT_NE(::stat(work.file("load.dat").c_str(), &info), 0);
}

}  // namespace
}  // namespace kv::load::testing
