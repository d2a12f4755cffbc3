// The load commands with the default services: what the engine already has
// (its messages, its refresh request, the cache's lines-valid flag) is used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/load/load_commands.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

using LoadCommands = LoadFixture;

TEST_F(LoadCommands, LoadMakesTheCacheStaleAndAsksForARefreshWhateverTheOutcome) {
  // Set to true first, so that the false checked below must come from the command. The file does
  // not exist, which shows that the flag is cleared and the refresh requested on a failed load
  // too.
  engine::set_cache_lines_valid(true);
  const std::string text = "LOAD " + files.file("missing.s19");
  const std::vector<std::string> words = {"LOAD", files.file("missing.s19")};
  LOAD({text, words});
  EXPECT_TRUE(output_has("Error during load."));
  EXPECT_FALSE(engine::cache_lines_valid());
  EXPECT_TRUE(engine::refresh_requested());
}

TEST_F(LoadCommands, ABadRecordShowsTheInterpreterMessageOfTheEngine) {
  engine::set_interpreter_messages_enabled(true);
  // The bytes of the record are 05 01 00 01 02, with sum 09, and an S-record checksum is the
  // complement of that, F6. The forced 00 makes the record bad.
  const std::string path = write("bad.s19", lines({srecord(1, 0x0100, {1, 2}, 0x00)}));
  const std::string text = "LOADALL " + path;
  const std::vector<std::string> words = {"LOADALL", path};
  LOADALL({text, words});
  EXPECT_TRUE(output_has(" Bad S-record in line 1 (the checksum is 00, it should be F6) of " + path + "."))
      << output_text();
  EXPECT_TRUE(output_has("Error reading hex from file.")) << output_text();
  // The success text must be absent, since both error messages alone would not rule it out.
  EXPECT_FALSE(output_has(" loaded."));
}

}  // namespace
}  // namespace kv::load::testing
