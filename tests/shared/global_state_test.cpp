/*
 * Checks the process-wide state shared by the debugger's parts: status flags, stop flags, address
 * width, source paths and the search for program files. The state is reached through free
 * functions, so each test begins with a SharedSandbox and sets what it needs. init_global_state
 * sets up the defaults, among them the working folder and the path check, which is why tests call
 * it before making their own changes. The file tests use real folders and read messages from the
 * sandbox's host.
 */
#include "kv/gui_decl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kv/current_core.h"
#include "kv/host_settings.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace {

using kv::testing::SharedSandbox;
using kv::testing::TempDir;
using Lines = std::vector<std::string>;

TEST(GlobalState, StatusObjectStartsFalse) {
  SharedSandbox sandbox;
  kv::Tgui_status& status = kv::gui_status();
  EXPECT_FALSE(status.logfile_open());
  EXPECT_FALSE(status.macro_recording());
  EXPECT_FALSE(status.macro_running());
  status.set_macro_running(true);
  status.set_macro_recording(true);
  status.set_logfile_open(true);
  EXPECT_TRUE(status.macro_running() && status.macro_recording() && status.logfile_open());
}

TEST(GlobalState, RunPendingFlagIsReadForTheBackEndsCurrentCore) {
  SharedSandbox sandbox;
  // The flag is stored for core 2 while another core is current, so the first read gives 0.
  kv::set_core_pending_flag(2, 1);
  EXPECT_EQ(kv::get_core_pending_flag(), 0);
  // The core count is raised first so that 2 and 150 are both valid selections.
  kv::set_core_count(200);
  kv::select_core(2);
  EXPECT_EQ(kv::get_core_pending_flag(), 1);
  kv::select_core(150);
  EXPECT_EQ(kv::get_core_pending_flag(), 0);
}

TEST(GlobalState, TerminateProgramRaisesAfterSettingEveryStopFlag) {
  SharedSandbox sandbox;
  sandbox.host.install();
  kv::testing::CapturingLogSink sink;
  // The exception is caught here so that the flags can be checked afterwards. FAIL leaves the test
  // at once if the call returns.
  try {
    kv::terminate_program();
    FAIL() << "terminate_program returned";
  } catch (const kv::CommandException& e) {
    EXPECT_STREQ(e.what(), "Exiting Application...");
  }
  EXPECT_TRUE(kv::terminate_flag());
  EXPECT_TRUE(kv::command_stop_flag());
  EXPECT_TRUE(kv::command_stop_flag_2());
  EXPECT_TRUE(kv::macro_stop_flag());
  EXPECT_TRUE(sandbox.host.exception_flag());
  EXPECT_EQ(sink.lines(), (Lines{"DUV:terminate_program"}));
}

TEST(GlobalState, AddressDigitsFollowTheHighestAddress) {
  SharedSandbox sandbox;
  struct Case {
    std::uint32_t highest;
    int digits;
  };
  // The cases sit on both sides of each border: 0xFFFF still fits in the minimum of four digits
  // and 0x10000 needs five, up to eight for a full 32-bit address.
  for (const Case& c :
       {Case{0, 4}, Case{0xFFFF, 4}, Case{0x10000, 5}, Case{0xFFFFF, 5}, Case{0x100000, 6}, Case{0xFFFFFF, 6},
        Case{0x1000000, 7}, Case{0xFFFFFFF, 7}, Case{0x10000000, 8}, Case{0xFFFFFFFF, 8}})
    EXPECT_EQ(kv::address_digits_for(c.highest), c.digits) << std::hex << c.highest;
  kv::set_highest_target_address(0x1FFF);
  EXPECT_EQ(kv::address_digit_count(), 4);
  // Initialising puts the highest address back to the full 32-bit range, and the digit count
  // follows it from 4 to 8.
  kv::init_global_state();
  EXPECT_EQ(kv::highest_target_address(), 0xFFFFFFFFu);
  EXPECT_EQ(kv::address_digit_count(), 8);
}

TEST(GlobalState, SourcePathsAreSortedWithoutCaseDuplicates) {
  SharedSandbox sandbox;
  // The empty part is dropped and a is a duplicate of A, whose spelling stays because it came
  // first. The later B is lost to b in the same way.
  kv::add_source_paths("b;A;a;;c");
  kv::add_source_path("B");
  EXPECT_EQ(kv::source_paths(), (Lines{"A", "b", "c"}));
  EXPECT_EQ(kv::source_paths_text(), "A;b;c");
  kv::clear_source_paths();
  EXPECT_TRUE(kv::source_paths().empty());
}

class FileLookup : public ::testing::Test {
 protected:
  FileLookup() {
    support = dir.make_dir("support");
    work = dir.make_dir("work");
    ::chmod(support.c_str(), 0755);
    // EXPECT is used because ASSERT cannot return from a constructor. The folder's mode is set to
    // 0755 first, as one that others can write to is refused.
    EXPECT_TRUE(kv::set_support_folder_override(support));
    sandbox.host.install();
  }
  SharedSandbox sandbox;
  TempDir dir;
  std::string support, work;
};

TEST_F(FileLookup, CheckPathTestsTheFolderPart) {
  // With the check off, even a missing folder passes.
  kv::set_path_check_enabled(false);
  EXPECT_TRUE(kv::check_path(dir.file("missing/x.txt"), true));
  kv::set_path_check_enabled(true);
  EXPECT_TRUE(kv::check_path(dir.file("work/x.txt"), true));
  // A bare name has no folder part, so there is nothing to test.
  EXPECT_TRUE(kv::check_path("bare.txt", true));
  // The second argument decides about the message only: false gives the same answer silently,
  // which is checked before the call that does report.
  EXPECT_FALSE(kv::check_path(dir.file("missing/x.txt"), false));
  EXPECT_TRUE(sandbox.host.output().empty());
  EXPECT_FALSE(kv::check_path(dir.file("missing/x.txt"), true));
  EXPECT_EQ(sandbox.host.output(), (Lines{"UError : Invalid Path.(" + dir.file("missing/x.txt") + ")\n"}));
}

TEST_F(FileLookup, InitTurnsThePathCheckOffWithoutASupportFolder) {
  kv::init_global_state();
  EXPECT_TRUE(kv::path_check_enabled());
  EXPECT_EQ(kv::working_folder(), support);
  ASSERT_TRUE(kv::set_support_folder_override(""));
  sandbox.host.set_folder(dir.file("nowhere/lib.so"));
  kv::init_global_state();
  EXPECT_FALSE(kv::path_check_enabled());
  // The working folder is derived from the host's library path, with the file name dropped and
  // dbgplug/Kelvane added. It is set even though it does not exist, and the missing folder is what
  // turns the check off.
  EXPECT_EQ(kv::working_folder(), dir.file("nowhere/dbgplug/Kelvane"));
}

TEST_F(FileLookup, BareNameOnlyInTheSupportFolderBecomesItsPath) {
  kv::init_global_state();
  dir.write_file("support/reset.mac", "x");
  // The name is passed by reference and becomes the full path when the file is found.
  kv::ShortStr255 name = "reset.mac";
  EXPECT_TRUE(kv::find_program_file(name));
  EXPECT_EQ(name, support + "/reset.mac");
}

TEST_F(FileLookup, WorkingFolderIsSearchedFirst) {
  kv::init_global_state();
  // This must come after init_global_state, which sets the working folder to the support folder
  // and would undo it.
  kv::set_working_folder(work);
  dir.write_file("support/both.mac", "x");
  dir.write_file("work/both.mac", "x");
  // The blanks around the name are removed before the search and are not part of the result.
  kv::ShortStr255 name = " both.mac ";
  EXPECT_TRUE(kv::find_program_file(name));
  EXPECT_EQ(name, work + "/both.mac");
}

TEST_F(FileLookup, MissingWorkingFolderFallsBackToTheSupportFolder) {
  kv::init_global_state();
  kv::set_working_folder(dir.file("gone"));
  kv::ShortStr255 name = "none.mac";
  EXPECT_FALSE(kv::find_program_file(name));
  // A failed search leaves the name alone, but the missing working folder is replaced for good, as
  // the next line shows.
  EXPECT_EQ(name, "none.mac");
  EXPECT_EQ(kv::working_folder(), support);
}

TEST_F(FileLookup, NameWithAFolderIsTestedAsItIs) {
  kv::init_global_state();
  std::string file = dir.write_file("elsewhere/a.mac", "x");
  // The file is in neither the working nor the support folder, so only its own path can find it.
  kv::ShortStr255 name = file;
  EXPECT_TRUE(kv::find_program_file(name));
  EXPECT_EQ(name, file);
  kv::ShortStr255 missing = dir.file("elsewhere/b.mac");
  EXPECT_FALSE(kv::find_program_file(missing));
}

TEST_F(FileLookup, SourcePathsAreSearchedInListOrder) {
  // A search that fails must clear the old result, or the caller would take a stale path for a
  // hit.
  kv::ShortStr255 result = "stale";
  kv::find_in_source_paths(result, "main.c");
  EXPECT_EQ(result, "");
  std::string a = dir.make_dir("src/a");
  std::string b = dir.make_dir("src/b");
  dir.write_file("src/b/main.c", "x");
  // One path has a final slash and one has none; the joined result must contain exactly one either
  // way.
  kv::add_source_paths(a + ";" + b + "/");
  // Only the file name of the build machine's path counts; its folders are ignored.
  kv::find_in_source_paths(result, "/build/host/path/main.c");
  EXPECT_EQ(result, b + "/main.c");
  // The file appears after the paths were added and an earlier search hit b, so each search has to
  // look at the disk again.
  dir.write_file("src/a/main.c", "x");
  kv::find_in_source_paths(result, "main.c");
  EXPECT_EQ(result, a + "/main.c");
}

}  // namespace
