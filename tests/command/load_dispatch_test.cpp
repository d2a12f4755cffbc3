// The load rows of the target command interpreter without a target: each
// command word reaches its load command with the words and text the runner
// parsed, and the command language's hand-over of the ask-for-file flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/command/target_services.h"
#include "kv/load/load_services.h"
#include "kv/load/object_download.h"
#include "recording_load_services.h"

namespace commandtest {
namespace {

class LoadDispatch : public CommandTest {
 protected:
  // Counts output lines that hold the text; a line that holds it twice still counts once.
  int count_of(const std::string& part) const {
    int count = 0;
    for (const std::string& text : texts()) count += text.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  std::string missing(const std::string& name) const { return dir.file(name); }

  kv::load::testing::RecordingServices services;
  // Declared after the services it installs, so it is destroyed before them.
  kv::load::ScopedLoadServices use{services};
};

TEST_F(LoadDispatch, EachLoadWordRunsItsCommandWithTheParsedWords) {
  const std::string absent = missing("absent.s19");
  const std::string not_found = "Load aborted - File not found.";
  const std::string no_file = "Load aborted - No file specified.";
  struct Case {
    std::string line;
    std::string text;
    int times;
    std::vector<std::string> calls;
  } cases[] = {
      {"VERIFY " + absent, not_found, 1, {}},
      {"VERIFY *", no_file, 1, {}},
      {"VERIFY", no_file, 1, {}},
      {"LOADALL " + absent,
       not_found,
       1,
       {"unload symbols", "map symbols", "map " + missing("absent.map"), "refresh after stop"}},
      // The star keeps the file of the last S-record command.
      {"LOADALL *.s19",
       no_file,
       1,
       {"unload symbols", "map symbols", "map " + missing("absent.map"), "refresh after stop"}},
      {"LOADV " + absent, not_found, 1, {"refresh after stop"}},
      {"LOAD_BIN prog.bin", no_file, 1, {"unload symbols", "map symbols", "refresh after stop"}},
      {"LOADV_BIN", no_file, 2, {"refresh after stop"}},
  };
  for (const Case& c : cases) {
    sandbox.host.clear_output();
    services.calls.clear();
    run(c.line);
    // An exact count, because LOADV_BIN shows its message twice where the other rows show theirs
    // once.
    EXPECT_EQ(count_of(c.text), c.times) << c.line;
    EXPECT_EQ(services.calls, c.calls) << c.line;
    EXPECT_FALSE(shown("not available")) << c.line;
  }
}

TEST_F(LoadDispatch, LoadAndHloadTakeTheWholeNameBeforeTheComment) {
  // The blank inside the name shows that the file name is not simply the second parsed word, which
  // would end at "my".
  const std::string name = missing("my program.s19");
  for (const std::string word : {"LOAD", "HLOAD", "hload"}) {
    sandbox.host.clear_output();
    services.calls.clear();
    run(word + " " + name + "   ; not part of the name");
    // The closing bracket directly after the name proves that the blanks before the semicolon were
    // dropped along with the comment.
    EXPECT_TRUE(shown("Error (" + name + ") : File not found -or- Unknown file type.")) << word;
    EXPECT_FALSE(shown("Download time")) << word;
    // The complete sequence for a file that is not found: symbols are unloaded and the cache
    // invalidated even though nothing was loaded, and both refreshes still follow.
    const std::vector<std::string> calls = {"unload symbols", "debug symbols", "invalidate cache",
                                            "refresh request", "refresh after stop"};
    EXPECT_EQ(services.calls, calls) << word;
  }
}

TEST_F(LoadDispatch, LoadWithBreakpointsSetShowsTheWarningBeforeTheRefreshAfterTheStop) {
  services.breakpoints = true;
  run("HLOAD " + missing("absent.elf"));
  // Guards the index below: with fewer than two calls, size() - 2 would wrap around to a huge
  // number.
  ASSERT_GE(services.calls.size(), 2u);
  EXPECT_EQ(services.calls[services.calls.size() - 2], "message 42");
  EXPECT_EQ(services.calls.back(), "refresh after stop");
}

TEST_F(LoadDispatch, ARegisterWordAfterALoadIsAFileNameNotAnImproperValue) {
  // PC is also a register name. The missing-file message shows that it was taken as a file name,
  // and the second check that it was not rejected as a value.
  run("VERIFY PC");
  EXPECT_TRUE(shown("Load aborted - File not found."));
  EXPECT_FALSE(shown("Unrecognizable or improper parameter value."));
}

// The breakpoint part needs a device's RAM ranges; dbghost's load scenario runs it.
TEST(LoadServicesOfTheCommandLanguage, TheConnectionSetsTheLoadersAskForFileFlag) {
  kv::testing::SharedSandbox sandbox;
  kv::engine::ConnectionServices& connection = kv::command::target_services();
  // Both values are set in turn, so the test cannot pass merely because the flag already had the
  // expected value.
  connection.set_loaders_ask_for_file(false);
  EXPECT_FALSE(kv::load::ask_for_file());
  connection.set_loaders_ask_for_file(true);
  EXPECT_TRUE(kv::load::ask_for_file());
}

}  // namespace
}  // namespace commandtest
