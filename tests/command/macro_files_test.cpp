// Macro files in temporary folders: nesting, the last line without a line
// end, unreadable files, the nesting limit and an abort inside a nested file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/command/macro_files.h"
#include "kv/command_exception.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"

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
    for (const std::string& text : texts())
      if (text.starts_with("rem ")) result.push_back(text.substr(4, text.find_last_not_of(' ') - 3));
    return result;
  }

  void expect_no_macro_left() {
    EXPECT_EQ(macro_level(), 0);
    EXPECT_FALSE(kv::gui_status().macro_running());
    EXPECT_FALSE(kv::engine::command_running());
  }
};

TEST_F(MacroFilesTest, NestedFilesRunInPlaceAndALastLineWithoutLineEndRuns) {
  file("third.mac", "rem in third");
  file("second.mac", "rem in second\nmacro " + path("third.mac") + "\r\nrem back in second\n");
  file("first.mac", "; a comment\n  rem in first  \nmacro " + path("second.mac") + "\nrem back in first\n");
  EXPECT_EQ(run("macro " + path("first.mac")), 0);
  EXPECT_EQ(remarks(), (std::vector<std::string>{"in first", "in second", "in third", "back in second",
                                                 "back in first"}));
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, AFileThatCannotBeReadGivesItsMessageAndRunsNothing) {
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
  EXPECT_EQ(remarks(), std::vector<std::string>{"still here"});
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
  for (int level = 1; level <= 10; ++level) expected.push_back("in " + std::to_string(level));
  for (int level = 10; level >= 1; --level) expected.push_back("after " + std::to_string(level));
  EXPECT_EQ(remarks(), expected);
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, AnAbortInsideANestedFileClosesEveryFile) {
  file("inner.mac", "rem inner\nrem stop here\nrem not reached\n");
  file("outer.mac", "rem outer\nmacro " + path("inner.mac") + "\nrem not reached either\n");
  on_output([](const std::string& text) {
    if (text.starts_with("rem stop here")) kv::set_macro_stop_flag(true);
  });
  run("macro " + path("outer.mac"));
  EXPECT_EQ(remarks(), (std::vector<std::string>{"outer", "inner", "stop here"}));
  EXPECT_TRUE(shown("Macro file execution terminated by user."));
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, InsideAFileMacroWantsItsFileNameAndMacrostopEndsTheRun) {
  file("bare.mac", "macro\nrem after bare\nmacrostop\nrem not reached\n");
  run("macro " + path("bare.mac"));
  EXPECT_TRUE(shown("Parameter invalid (required during MACRO playback)."));
  EXPECT_EQ(remarks(), std::vector<std::string>{"after bare"});
  expect_no_macro_left();
}

TEST_F(MacroFilesTest, QuitInsideAFilePassesAndLeavesNoFileOpen) {
  file("quits.mac", "rem before\nquit\nrem not reached\n");
  EXPECT_THROW(run("macro " + path("quits.mac")), kv::CommandException);
  EXPECT_EQ(remarks(), std::vector<std::string>{"before"});
  expect_no_macro_left();
}

}  // namespace
}  // namespace commandtest
