// SS and CS as command lines run them, through the engine's handlers, and
// the results record of a halted line.
#include <gtest/gtest.h>

#include <string>

#include "kv/prog/command_table.h"
#include "kv/prog/engine_command_handlers.h"
#include "kv/prog/file_commands.h"
#include "kv/prog/programming_results.h"
#include "kv/testing/temp_dir.h"
#include "prog_fixture.h"

namespace kv::prog {
namespace {

// Runs SS and CS lines through the engine's own handlers on files in a temporary folder, and
// checks the returned code, the host output and the names and serial state the commands leave. The
// constructor makes CS active before a test uses it. Where another line follows a failed one,
// clear_error comes between them, because a recorded error would carry over.
class FileCommandsTest : public prog_test::ProgFrame {
 protected:
  FileCommandsTest() { set_command_active(kCS, true); }

  ScopedCommandHandlers handlers{engine_command_handlers()};
  kv::testing::TempDir dir;
};

TEST_F(FileCommandsTest, SsNamesAnObjectFileThatExists) {
  const std::string path = dir.write_file("app.s19", "S9030000FC\n");
  EXPECT_EQ(execute("SS   " + path + "   ; the application"), 0);
  EXPECT_EQ(object_file_name(), path);

  // A line with nothing but a comment names no file and fails with the same code as a missing one.
  for (const std::string& line : {"SS " + dir.file("absent.s19"), std::string("SS ; only a comment")}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(execute(line), kFileNotFound);
    EXPECT_TRUE(host_output_contains("Object file ")) << host_output();
    clear_error();
  }
  // The failed lines must leave the earlier name in place.
  EXPECT_EQ(object_file_name(), path);
}

TEST_F(FileCommandsTest, CsReadsTheSerialFileAndPsAdvancesIt) {
  const std::string path = dir.write_file("part.ser", "0200001000393830393930\n");
  EXPECT_EQ(execute("CS " + path), 0) << host_output();
  EXPECT_TRUE(host_output_contains("89")) << host_output();
  ASSERT_TRUE(serial_number_state().has_value());
  EXPECT_EQ(serial_file_name(), path);
  // Steps from 89 to 90, so the last digit wraps and carries into the one before it.
  advance_serial_number();
  EXPECT_EQ(serial_number_state()->display_text(), "90");
}

TEST_F(FileCommandsTest, ABadSerialFileFailsWith53AndAnOverflowWith55) {
  struct Case {
    const char* content;
    std::int32_t code;
    const char* status;
  };
  for (const Case& c : {Case{"00000010", kSerialFileUnreadable, "Error reading Serial File "},
                        Case{"1100001000", kSerialFileUnreadable, "Error reading Serial File "},
                        Case{"0100001000393G30", kSerialFileUnreadable, "Error reading Serial File "}}) {
    SCOPED_TRACE(c.content);
    const std::string path = dir.write_file("bad.ser", c.content);
    EXPECT_EQ(execute("CS " + path), c.code);
    EXPECT_TRUE(host_output_contains(c.status)) << host_output();
    // A file that was refused must not be remembered as the current one.
    EXPECT_FALSE(serial_file_name().has_value());
    clear_error();
  }
  EXPECT_EQ(execute("CS " + dir.file("none.ser")), kFileNotFound);
  EXPECT_TRUE(host_output_contains(".SER file ")) << host_output();
  clear_error();

  // Reading this file succeeds; the failure shows only when the number is advanced, and reaches
  // this direct call as an exception.
  EXPECT_EQ(execute("CS " + dir.write_file("top.ser", "0200001000393930393930")), 0);
  EXPECT_THROW(advance_serial_number(), std::exception);
  EXPECT_TRUE(host_output_contains("Error - Can NOT update Serial Number.")) << host_output();
}

TEST_F(FileCommandsTest, AHaltWritesTheResultsRecordWhenAPathIsSet) {
  const std::string path = dir.file("results.json");
  // The path comes from a host setting, so it must be stored before the line that halts.
  sandbox.host.set_setting("KVDEBUG", kResultsFileKey, path);
  EXPECT_EQ(execute("SS " + dir.file("absent.s19")), kFileNotFound);
  // The test never asks for the record: the halt wrote it before execute returned.
  EXPECT_NE(kv::testing::read_file(path).find("\"brenvo_result\": 16"), std::string::npos)
      << kv::testing::read_file(path);
}

}  // namespace
}  // namespace kv::prog
