// The semihosting host-file table and the folder that confines its names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kv/gdbserver/rsp_run_control.h"
#include "kv/gdbserver/semihosting_host_files.h"
#include "kv/gdbserver/server_options.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver {
namespace {

namespace fs = std::filesystem;

// Opens, writes, seeks, renames and removes host files through the semihosting file table and
// checks that names stay inside one folder. The folder lies within a temporary directory, so a
// test can put files beside it and see whether they were touched. SetUp names the folder through
// the program arguments, then creates the table and fills it, in that order; both the table and
// the arguments are shared by the process, and TearDown resets them. Calls answer -1 when refused;
// an open otherwise gives a handle, and the other changes give 0.
class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.make_dir("folder");
    set_program_arguments({"-SEMIHOSTING_FOLDER=" + folder});
    create_file_table();
    init_file_table();
  }
  void TearDown() override {
    // Closed while the temporary directory still exists, since the members are destroyed after
    // TearDown.
    close_all_files();
    set_program_arguments({});
  }
  // Gives write_file's result, 0 once the text is written and -1 for a handle that cannot take it.
  // The byte count in done is dropped.
  std::int32_t write_text(std::int32_t handle, std::string_view text) {
    std::uint32_t done = 0;
    return write_file(static_cast<std::uint32_t>(handle),
                      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, done);
  }
  std::string in_folder(const std::string& name) { return kv::testing::read_file(folder + "/" + name); }

  kv::testing::TempDir dir;
  std::string folder;
};

TEST_F(HostFiles, HandlesStartAtFourAndAreNeverReused) {
  EXPECT_EQ(open_file("a.txt", 4), 4);
  EXPECT_EQ(close_file(4), 0);
  EXPECT_EQ(close_file(4), -1);
  EXPECT_EQ(open_file("b.txt", 4), 5);
  // The old handle must not reach b.txt, which is why the second file got 5 and not 4 again.
  EXPECT_EQ(write_text(4, "late"), -1);
  EXPECT_EQ(close_file(5), 0);
  // The console entries are no host files.
  EXPECT_EQ(close_file(1), -1);
  EXPECT_TRUE(is_console_handle(2));
  EXPECT_FALSE(is_console_handle(3));
}

TEST_F(HostFiles, RefusedModesLeaveTheTableAsItWas) {
  dir.write_file("folder/kept.txt", "kept");
  // 2, 3, 6, 7, 10 and 11 are the modes with "+", which read and write at once; 12 and 255 lie
  // beyond the last mode.
  for (const std::uint8_t mode : {2, 3, 6, 7, 10, 11, 12, 255})
    EXPECT_EQ(open_file("kept.txt", mode), -1) << +mode;
  // Modes 6 and 7 truncate when opened, so the kept text shows that the refusal came before the
  // file was touched.
  EXPECT_EQ(in_folder("kept.txt"), "kept");
  // Eight refusals used up no handle number.
  EXPECT_EQ(open_file("kept.txt", 1), 4);
}

TEST_F(HostFiles, ModesReadWriteAndAppendAsTheirLetters) {
  const std::int32_t log = open_file("log.txt", 8);  // a missing file is created
  ASSERT_EQ(log, 4);
  EXPECT_EQ(write_text(log, "one"), 0);
  EXPECT_EQ(close_file(4), 0);
  const std::int32_t again = open_file("log.txt", 9);
  EXPECT_EQ(seek_file(static_cast<std::uint32_t>(again), 0), 0);
  EXPECT_EQ(write_text(again, "two"), 0);  // at the end, wherever the position was set
  EXPECT_EQ(close_file(static_cast<std::uint32_t>(again)), 0);
  EXPECT_EQ(in_folder("log.txt"), "onetwo");

  const auto reader = static_cast<std::uint32_t>(open_file("log.txt", 0));
  EXPECT_EQ(file_length(reader), 6);
  EXPECT_EQ(seek_file(reader, 3), 0);
  std::vector<std::uint8_t> bytes(10);
  std::uint32_t done = 0;
  // Three of the six bytes remain after the seek. A read shorter than the buffer is still a
  // success, and done tells that 3 of the 10 bytes were filled.
  EXPECT_EQ(read_file(reader, bytes, done), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + done), "two");
  EXPECT_EQ(write_text(static_cast<std::int32_t>(reader), "x"), -1);  // opened for reading

  // Truncation happens at the open, before anything is written.
  const std::int32_t writer = open_file("log.txt", 4);  // truncated
  EXPECT_EQ(file_length(static_cast<std::uint32_t>(writer)), 0);
  EXPECT_EQ(open_file("missing.txt", 0), -1);
  EXPECT_EQ(file_length(99), -1);
}

TEST_F(HostFiles, AfterKillOrDetachOnlyTheConsoleAnswersUntilTheTableIsFilledAgain) {
  using Packet = std::string (*)(ConnectionFlags&, std::string_view);
  for (const Packet packet : {kill_packet, detach_packet}) {
    // A new table for each packet also starts the handles at 4 again.
    create_file_table();
    init_file_table();
    ASSERT_EQ(open_file("open.txt", 4), 4);
    ConnectionFlags flags;
    packet(flags, "");
    // The packet closed the file and took away its entry, so the late write fails and open.txt
    // stays empty, as checked below.
    EXPECT_EQ(write_text(4, "after"), -1);
    EXPECT_EQ(close_file(4), -1);
    EXPECT_EQ(open_file("other.txt", 4), -1);
    EXPECT_TRUE(is_console_handle(0));
    EXPECT_EQ(in_folder("open.txt"), "");
  }
  create_file_table();
  init_file_table();
  EXPECT_EQ(open_file("open.txt", 4), 4);
}

TEST_F(HostFiles, TheWorkingFolderServesWithoutTheSetting) {
  // Without the argument, names resolve against the working folder at the time of the open.
  set_program_arguments({});
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const std::int32_t handle = open_file("here.txt", 4);
  // The working folder belongs to the whole process, so it is put back before anything is checked.
  fs::current_path(before);
  EXPECT_EQ(handle, 4);
  EXPECT_TRUE(fs::exists(folder + "/here.txt"));
}

TEST_F(HostFiles, NamesResolveOnlyInsideTheFolder) {
  dir.write_file("outside.txt", "outside");
  dir.write_file("folder/inside.txt", "inside");
  dir.make_dir("folder/sub");
  // A relative link target counts from the link's own folder, so this one leads to the file beside
  // it.
  fs::create_symlink("../outside.txt", folder + "/link_out");
  fs::create_symlink("inside.txt", folder + "/link_in");
  fs::create_symlink(dir.path(), folder + "/dir_out");
  // The expected paths have their links resolved, as the results do; the temporary directory may
  // itself be reached through a link.
  const fs::path root = fs::canonical(folder);
  struct Case {
    std::string name;
    std::optional<fs::path> expected;
  };
  // A new file is accepted when its folder exists, and an absolute name when it lies inside.
  // "sub/../inside.txt" is refused although it would end inside, because of its "..". The last
  // three name no file at all.
  const std::vector<Case> cases = {
      {"inside.txt", root / "inside.txt"},
      {"./sub/new.txt", root / "sub/new.txt"},
      {folder + "/inside.txt", root / "inside.txt"},
      {"link_in", root / "inside.txt"},
      {"../outside.txt", std::nullopt},
      {"sub/../inside.txt", std::nullopt},
      {dir.path() + "/outside.txt", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"link_out", std::nullopt},
      {"dir_out/outside.txt", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"sub/", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(confined_path(folder, c.name, true), c.expected) << '"' << c.name << '"';
}

TEST_F(HostFiles, OpeningOutsideChangesNothingThere) {
  dir.write_file("outside.txt", "outside");
  fs::create_symlink("../outside.txt", folder + "/link_out");
  // The target does not exist yet, so following this link on a write would create a file outside.
  fs::create_symlink("../created.txt", folder + "/dangling");
  for (const std::string& name :
       std::vector<std::string>{"../outside.txt", "link_out", "dangling", dir.path() + "/outside.txt"})
    for (const std::uint8_t mode : {4, 8}) EXPECT_EQ(open_file(name, mode), -1) << name;
  // Mode 4 would have emptied this file, had one of the names got through.
  EXPECT_EQ(kv::testing::read_file(dir.file("outside.txt")), "outside");
  EXPECT_FALSE(fs::exists(dir.file("created.txt")));
  fs::create_directory(folder + "/a_folder");
  // On Linux a plain fopen for reading accepts a directory, so the open has to turn it down
  // itself.
  EXPECT_EQ(open_file("a_folder", 0), -1);
}

TEST_F(HostFiles, RemoveAndRenameStayInsideAndActOnLinksThemselves) {
  dir.write_file("outside.txt", "outside");
  dir.write_file("folder/a.txt", "a");
  dir.write_file("folder/gone.txt", "gone");
  fs::create_symlink("../outside.txt", folder + "/link_out");
  EXPECT_EQ(remove_file("gone.txt"), 0);
  EXPECT_FALSE(fs::exists(folder + "/gone.txt"));
  EXPECT_EQ(remove_file("gone.txt"), -1);
  EXPECT_EQ(remove_file("../outside.txt"), -1);
  EXPECT_EQ(remove_file("link_out"), 0);  // the link, not what it points at
  EXPECT_TRUE(fs::exists(dir.file("outside.txt")));
  EXPECT_EQ(rename_file("a.txt", "b.txt"), 0);
  EXPECT_EQ(in_folder("b.txt"), "a");
  // Both names of a rename are confined: here the new one leads outside, in the next call the old
  // one.
  EXPECT_EQ(rename_file("b.txt", "../b.txt"), -1);
  EXPECT_EQ(rename_file("../outside.txt", "stolen.txt"), -1);
  EXPECT_FALSE(fs::exists(dir.file("b.txt")));
  EXPECT_TRUE(fs::exists(dir.file("outside.txt")));
}

}  // namespace
}  // namespace kv::gdbserver
