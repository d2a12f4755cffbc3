// The reset-script list from the settings and the output of the three view modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "kv/command/register_commands.h"
#include "kv/command/reset_scripts.h"
#include "kv/host_settings.h"

namespace commandtest {
namespace {

using namespace kv::command;

// Checks how reset scripts are read from the settings and run, and what the host sees of that.
// Some tests store settings in the sandboxed host, let load_reset_script_settings turn them into a
// mode and a file list and then start run_reset_scripts; others hand one file straight to
// run_reset_script_file. Results are judged by the collected output texts and by the quiet and
// running flags, which outlive a single run, so loops over cases put them back first.
class ResetScriptTest : public CommandTest {
 protected:
  // Stores the values and nothing more; the mode and the list change when
  // load_reset_script_settings is called afterwards.
  void settings(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) sandbox.host.set_setting(kScriptFileSection, key, value);
  }
};

TEST_F(ResetScriptTest, EachViewModeWritesItsOwnLines) {
  // The remark has no line end of its own. Its 10 characters are shown padded with 190 blanks, 200
  // in all.
  const std::string path = dir.write_file("reset.mac", "rem inside");
  // The file's end runs as an empty line, whose communication check finds no target here.
  const std::vector<std::string> inside = {"rem inside" + std::string(190, ' '),
                                           "Error communicating to target processor - try a RESET."};
  struct Case {
    script_file_view_mode mode;
    std::vector<std::string> lines;
  } cases[] = {
      {kvsf_full,
       {"", "Starting reset script (" + path + ") ... ", inside[0], inside[1], "",
        "Reset script (" + path + ") completed.", ""}},
      {kvsf_quiet,
       {"", "Starting reset script (" + path + ") ... ", inside[0], inside[1], "",
        "Reset script (" + path + ") completed.", ""}},
      {kvsf_silent, {"", "Running reset script silently (" + path + ") ... ", "Done.", ""}},
  };
  for (const Case& c : cases) {
    sandbox.host.clear_output();
    EXPECT_TRUE(run_reset_script_file(path, c.mode));
    EXPECT_EQ(texts(), c.lines) << int{c.mode};
  }
}

// A script's own QUIET ON outlives the run, in full mode too, while the quiet that a mode switches
// on for the run is taken back at its end.
TEST_F(ResetScriptTest, QuietModesHoldQuietAndAQuietCommandInsideSetsWhatComesBack) {
  struct Case {
    script_file_view_mode mode;
    const char* script;
    bool inside;
    bool after;
  } cases[] = {
      {kvsf_full, "rem x\n", false, false},  {kvsf_quiet, "rem x\n", true, false},
      {kvsf_silent, "rem x\n", true, false}, {kvsf_quiet, "quiet on\n", true, true},
      {kvsf_full, "quiet on\n", true, true},
  };
  for (const Case& c : cases) {
    set_quiet_mode(false);
    const std::string path = dir.write_file("q.mac", c.script);
    bool seen_inside = false;
    // The flag is sampled while the script writes, because after the return the mode has already
    // been put back.
    on_output([&](const std::string&) { seen_inside = seen_inside || quiet_mode(); });
    run_reset_script_file(path, c.mode);
    EXPECT_EQ(quiet_mode(), c.after) << int{c.mode} << " " << c.script;
    EXPECT_EQ(seen_inside, c.inside) << int{c.mode} << " " << c.script;
  }
}

TEST_F(ResetScriptTest, SettingsNameTheModeAndTheExtraScriptsReplacingEarlierOnes) {
  settings({{"RESET_SCRIPT_FILE_RUN_MODE", "4"},
            {"NUM_EXTRA_USER_SCRIPTFILES", "3"},
            {"EXTRA_USER_SCRIPTFILE1", "first.mac"},
            {"EXTRA_USER_SCRIPTFILE3", "/abs/third.mac"}});
  // The second load must replace the list rather than add to it, or the entries would be there
  // twice.
  load_reset_script_settings();
  load_reset_script_settings();
  EXPECT_EQ(reset_script_run_mode(), kvsf_quiet);
  // The count of 3 covers number 2, for which no setting exists; it adds no entry between the
  // first and the third.
  EXPECT_EQ(reset_script_files(), (std::vector<std::string>{"", "first.mac", "/abs/third.mac"}));
}

TEST_F(ResetScriptTest, ExtraScriptsRunInOrderAMissingOneIsNamedAndABareNameIsInTheSupportFolder) {
  const std::string support(kv::get_support_folder().view());
  const std::string second = dir.write_file("two.mac", "rem two\n");
  settings({{"RESET_SCRIPT_FILE_RUN_MODE", "0"},
            {"NUM_EXTRA_USER_SCRIPTFILES", "2"},
            {"EXTRA_USER_SCRIPTFILE1", "one.mac"},
            {"EXTRA_USER_SCRIPTFILE2", second}});
  load_reset_script_settings();
  run_reset_scripts();
  const std::string bare = support.substr(0, support.size() - 1) + "/one.mac";
  const int missing = first_text_with("Reset script file not found(" + bare + ").");
  const int started = first_text_with("Starting reset script (" + second + ") ... ");
  // Without this check an index below 0 would let the order check that follows pass.
  EXPECT_GE(missing, 0);
  EXPECT_GT(started, missing);
  EXPECT_FALSE(reset_scripts_running());
}

TEST_F(ResetScriptTest, NothingRunsWithoutScriptsOrWhileScriptsRun) {
  run_reset_scripts();
  EXPECT_TRUE(texts().empty());
  const std::string outer = dir.write_file("outer.mac", "rem outer\n");
  settings({{"RESET_SCRIPT_FILE_RUN_MODE", "0"},
            {"NUM_EXTRA_USER_SCRIPTFILES", "1"},
            {"EXTRA_USER_SCRIPTFILE1", outer}});
  load_reset_script_settings();
  int starts = 0;
  on_output([&](const std::string& text) {
    // Starts the scripts again from inside the outer script's own output. The nested call has to
    // return without doing anything; otherwise outer.mac would start again and again.
    if (text.starts_with("rem outer")) run_reset_scripts();
    starts += text.starts_with("Starting reset script");
  });
  run_reset_scripts();
  EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace commandtest
