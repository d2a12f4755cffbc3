// Macro files in temporary folders: nesting, the last line without a line
// end, unreadable files, the nesting limit and an abort inside a nested file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/command/macro_files.h"
#include "kv/command_exception.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/testing/peak_memory.h"

namespace commandtest {
namespace {

using namespace kv::command;

class MacroFilesTest : public CommandTest {
 protected:
  std::string file(const std::string& name, const std::string& text) { return dir.write_file(name, text); }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }

  // The remark texts shown, in order.
  std::vector<std::string> remarks() const {
    std::vector<std::string> result;
    // Cuts "rem " in front and the padding blanks behind. In "rem in first" the last non-blank is
    // at index 11, so 11 - 3 = 8 characters are taken from index 4: "in first".
    for (const std::string& text : texts())
      if (text.starts_with("rem ")) result.push_back(text.substr(4, text.find_last_not_of(' ') - 3));
    return result;
  }

  // The nesting level, the GUI's status and the engine's command flag are separate records of a
  // running macro. A path that clears only some of them would leave the next command believing a
  // macro still runs.
  void expect_no_macro_left() {
    EXPECT_EQ(macro_level(), 0);
    EXPECT_FALSE(kv::gui_status().macro_running());
    EXPECT_FALSE(kv::engine::command_running());
  }
};

TEST_F(MacroFilesTest, NestedFilesRunInPlaceAndALastLineWithoutLineEndRuns) {
  // The three files cover the line forms between them: no line end at all here, a CRLF in the
  // second, and a comment line and surrounding blanks in the first.
  file("third.mac", "rem in third");
  file("second.mac", "rem in second\nmacro " + path("third.mac") + "\r\nrem back in second\n");
  file("first.mac", "; a comment\n  rem in first  \nmacro " + path("second.mac") + "\nrem back in first\n");
  EXPECT_EQ(run("macro " + path("first.mac")), 0);
  EXPECT_EQ(remarks(), (std::vector<std::string>{"in first", "in second", "in third", "back in second",
                                                 "back in first"}));
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, AFileThatCannotBeReadGivesItsMessageAndRunsNothing) {
  // A nested file that cannot be opened gives its message, and the calling file goes on with its
  // next line.
  file("calls.mac", "macro " + path("missing.mac") + "\nrem still here\n");
  dir.make_dir("folder.mac");
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"macro " + path("missing.mac"),
       "Macro File Error : No such file or directory (" + path("missing.mac") + ")"},
      {"macro " + path("folder.mac"), "Macro File Error : Is a directory (" + path("folder.mac") + ")"},
      {"macro", "Macro aborted - No file specified."},
      {"macro " + path("calls.mac"), "Macro File Error : No such file or directory"},
  };
  for (const Case& c : cases) {
    sandbox.host.clear_output();
    EXPECT_EQ(run(c.line), 0) << c.line;
    EXPECT_TRUE(shown(c.message)) << c.line;
    expect_no_macro_left();
  }
  // The output is cleared before each row, so this sees just the last row, where calls.mac ran on
  // after the failed call.
  EXPECT_EQ(remarks(), std::vector<std::string>{"still here"});
}

// A bound Unix socket at `path`; its descriptor stays open for the test.
int bind_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroing the address and copying at most one byte less than the field holds keeps the path
  // terminated. A longer path would be cut short.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // If socket() failed, bind is skipped and the -1 is returned below. If bind fails, the
  // descriptor is closed here because the caller gets only -1.
  if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A FIFO would block the open (and a read) for ever, a device never ends.
TEST_F(MacroFilesTest, OnlyARegularFileIsOpened) {
  ASSERT_EQ(::mkfifo(path("fifo.mac").c_str(), 0600), 0);
  const int socket = bind_socket(path("s.mac"));
  ASSERT_GE(socket, 0);
  struct Case {
    std::string name;
    std::string reason;
  };
  // The reasons differ because opening a socket's path already fails in the system call, whose
  // error text is shown, while a FIFO and a device can be opened and need a check of the file
  // type.
  const Case cases[] = {
      {path("fifo.mac"), "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {path("s.mac"), "No such device or address"},
  };
  for (const Case& c : cases) {
    // Each command that starts a macro file has to refuse these; one that did not would hang the
    // test on the FIFO.
    for (const std::string command : {"macro ", "script ", "macs "}) {
      sandbox.host.clear_output();
      EXPECT_EQ(run(command + c.name), 0) << command << c.name;
      EXPECT_TRUE(shown("Macro File Error : " + c.reason + " (" + c.name + ")")) << command << c.name;
      expect_no_macro_left();
    }
  }
  ::close(socket);
}

TEST_F(MacroFilesTest, ALineIsReadTo255CharactersAndTheRestSkipped) {
  // "rem " and 251 of the 300 x's make 255 characters. The other 49 are dropped, not returned as a
  // line of their own, so the second read gives "rem next" with its blanks trimmed.
  open_macro_file(file("long.mac", "rem " + std::string(300, 'x') + "\n  rem next  \n"));
  EXPECT_EQ(read_macro_line(), "rem " + std::string(251, 'x'));
  EXPECT_EQ(read_macro_line(), "rem next");
  // At the end of the last file the read gives an empty string and closes the file, which the
  // check after it confirms.
  EXPECT_EQ(read_macro_line(), "");
  expect_no_macro_left();
}

// The skipped rest is not held: a 16 MiB line costs no memory.
TEST_F(MacroFilesTest, AnOverlongLineWithoutLineEndIsSkippedWithoutHoldingIt) {
  const std::string name = path("huge.mac");
  std::FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  // Written in pieces of 1 MiB with no line end anywhere, so the file is one single line of 16
  // MiB.
  const std::string chunk(1 << 20, 'y');
  for (int mib = 0; mib < 16; ++mib) std::fwrite(chunk.data(), 1, chunk.size(), out);
  std::fclose(out);
  const std::string small = file("small.mac", "rem warm\n");
  // The small macro runs first so that what any macro run allocates is already in place, and the
  // growth measured belongs to the long line alone.
  const std::int64_t kib = kv::testing::peak_growth_in_child_kib([&] { run("macro " + small); },
                                                                 [&] { run("macro " + name); });
  EXPECT_GE(kib, 0);
  // The limit is a sixteenth of the line's size, so holding the line in memory would go well past
  // it.
  EXPECT_LT(kib, 1024) << "KiB for a 16 MiB line";
}

// Reset scripts open files themselves, past MACRO's own check.
TEST_F(MacroFilesTest, OpenMacroFileRefusesAnEleventhLevel) {
  const std::string name = file("level.mac", "rem level\n");
  // Opening the same file ten times is enough, since each open adds a level whatever the name is.
  for (int level = 1; level <= kMaxMacroLevels; ++level) ASSERT_TRUE(open_macro_file(name)) << level;
  EXPECT_FALSE(open_macro_file(name));
  EXPECT_EQ(macro_level(), kMaxMacroLevels);
  EXPECT_EQ(read_macro_line(), "rem level") << "the tenth file is still the one read";
  // Nothing has read the files to their end, so they must be closed explicitly before the level is
  // back to 0.
  close_all_macro_files();
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, TenLevelsNestAndAnEleventhIsRefused) {
  for (int level = 1; level <= 11; ++level) {
    const std::string next = "macro " + path("m" + std::to_string(level + 1) + ".mac") + "\n";
    file("m" + std::to_string(level) + ".mac",
         "rem in " + std::to_string(level) + "\n" + next + "rem after " + std::to_string(level) + "\n");
  }
  run("macro " + path("m1.mac"));
  EXPECT_TRUE(shown("Too many script files nested ... Command ignored"));
  std::vector<std::string> expected;
  // The files are entered from 1 up to 10 and left from 10 down to 1, which gives twenty remarks
  // and none from level 11.
  for (int level = 1; level <= 10; ++level) expected.push_back("in " + std::to_string(level));
  for (int level = 10; level >= 1; --level) expected.push_back("after " + std::to_string(level));
  EXPECT_EQ(remarks(), expected);
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, AnAbortInsideANestedFileClosesEveryFile) {
  file("inner.mac", "rem inner\nrem stop here\nrem not reached\n");
  file("outer.mac", "rem outer\nmacro " + path("inner.mac") + "\nrem not reached either\n");
  // The reaction runs after the line has been captured, so "stop here" still appears among the
  // remarks. The flag then has to take effect before the next line of either file runs.
  on_output([](const std::string& text) {
    if (text.starts_with("rem stop here")) kv::set_macro_stop_flag(true);
  });
  run("macro " + path("outer.mac"));
  EXPECT_EQ(remarks(), (std::vector<std::string>{"outer", "inner", "stop here"}));
  EXPECT_TRUE(shown("Macro file execution terminated by user."));
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, InsideAFileMacroWantsItsFileNameAndMacrostopEndsTheRun) {
  // Outside a file a bare "macro" reports that no file was specified; inside one it gives a
  // parameter error and the file continues. Only macrostop ends the run.
  file("bare.mac", "macro\nrem after bare\nmacrostop\nrem not reached\n");
  run("macro " + path("bare.mac"));
  EXPECT_TRUE(shown("Parameter invalid (required during MACRO playback)."));
  EXPECT_EQ(remarks(), std::vector<std::string>{"after bare"});
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, QuitInsideAFilePassesAndLeavesNoFileOpen) {
  file("quits.mac", "rem before\nquit\nrem not reached\n");
  // The exception passes through run to the caller, so the open file has to be closed on the way
  // out. Otherwise later commands would start with a macro level above 0.
  EXPECT_THROW(run("macro " + path("quits.mac")), kv::CommandException);
  EXPECT_EQ(remarks(), std::vector<std::string>{"before"});
  expect_no_macro_left();
}

}  // namespace
}  // namespace commandtest
