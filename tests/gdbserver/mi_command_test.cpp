// The GDB/MI side channel on the real session library and the emulated
// Cortex-M4: memory reads, the records of every error, and the line framing.
#include <gtest/gtest.h>

#include <string>

#include "emulated_target_test.h"
#include "kv/gdbserver/mi_command.h"
#include "kv/gdbserver/server_options.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

// Runs MI command lines against the emulated target's RAM, first through process_mi_command, then
// through MiConnection, which cuts received text into lines, and last over the server's TCP port.
// SetUp fills the start of RAM with a known pattern, so the expected contents can be read off the
// address. An answer is one record, with the command's token in front, followed by the (gdb)
// prompt line.
constexpr std::uint32_t kRam = 0x20000000;

class MiCommand : public testing::EmulatedTargetTest {
 protected:
  void SetUp() override {
    EmulatedTargetTest::SetUp();
    // Stored in little-endian order, the byte at kRam + k holds k, for k from 0 to 31. Word 1 is
    // 0x07060504, so a read at 0x20000004 starts with 04 05.
    for (std::uint32_t i = 0; i < 8; ++i)
      target->probe().core().write(kRam + 4 * i, 4, 0x03020100u + 0x04040404u * i);
  }
  static std::string error(const std::string& token, const std::string& text) {
    return token + "^error,msg=\"" + text + "\"\n(gdb)\n";
  }
};

TEST_F(MiCommand, ReadsMemoryWithAndWithoutAnOffset) {
  // The answer's begin is the address as given, and end is begin plus offset plus count:
  // 0x20000000 + 16 + 4 gives 0x20000014. Addresses may be 0x hex, $ hex or decimal (536870920 is
  // 0x20000008), the command's case does not matter, and a count of 0 is a valid read with empty
  // contents.
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"12-data-read-memory-bytes 0x20000000 4",
       "12^done,memory=[{begin=\"0x20000000\",offset=\"0x00000000\",end=\"0x20000004\",contents=\"00010203\"}"
       "]\n"
       "(gdb)\n"},
      {"7-data-read-memory-bytes -o 16 0x20000000 4",
       "7^done,memory=[{begin=\"0x20000000\",offset=\"0x00000010\",end=\"0x20000014\",contents=\"10111213\"}]"
       "\n"
       "(gdb)\n"},
      {"-DATA-READ-MEMORY-BYTES $20000004 2",
       "^done,memory=[{begin=\"0x20000004\",offset=\"0x00000000\",end=\"0x20000006\",contents=\"0405\"}]\n"
       "(gdb)\n"},
      {"3-data-read-memory-bytes 536870920 0",
       "3^done,memory=[{begin=\"0x20000008\",offset=\"0x00000000\",end=\"0x20000008\",contents=\"\"}]\n"
       "(gdb)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(process_mi_command(c.line), c.answer) << c.line;
}

TEST_F(MiCommand, TheCountMayBeOneKibibyteAndNoMore) {
  const std::string answer = process_mi_command("1-data-read-memory-bytes 0x20000000 1024");
  ASSERT_TRUE(answer.starts_with("1^done,memory=[{begin=\"0x20000000\"")) << answer;
  EXPECT_NE(answer.find("end=\"0x20000400\",contents=\"000102030405"), std::string::npos);
  // The 10 skips contents=" itself, so the next quote found is the closing one.
  const std::size_t contents = answer.find("contents=\"") + 10;
  EXPECT_EQ(answer.find('"', contents) - contents, 2048u) << "two digits a byte";
  EXPECT_EQ(process_mi_command("2-data-read-memory-bytes 0x20000000 1025"),
            error("2", "gdb-mi read buffer overflow. count must be less than 1k."));
}

TEST_F(MiCommand, ErrorsGiveTheErrorRecordWithTheToken) {
  // With an offset, the start alone can overflow: 0xFFFFFFF0 + 0x10 is already 2^32. The token is
  // whatever stands before the first dash, even 11data; a word without a dash has no token and is
  // quoted whole in the error.
  const struct {
    const char* line;
    const char* token;
    const char* text;
  } cases[] = {
      {"4-data-read-memory-bytes 0xFFFFFFFE 4", "4", "32-bit address overflow"},
      {"4-data-read-memory-bytes -o 0x10 0xFFFFFFF0 1", "4", "32-bit address overflow"},
      {"5-data-read-memory-bytes 0x100000000 4", "5", "'0x100000000' is not a valid integer value"},
      {"5-data-read-memory-bytes 0x2000zz00 4", "5", "'0x2000zz00' is not a valid integer value"},
      {"5-data-read-memory-bytes 0x20000000 -4", "5", "'-4' is not a valid integer value"},
      {"6-data-read-memory-bytes", "6", "Not enough parameters"},
      {"6-data-read-memory-bytes -o 16 0x20000000", "6", "Not enough parameters"},
      {"6-data-read-memory-bytes -o", "6", "Not enough parameters"},
      {"8-data-list-register-values x", "8", "Command is not supported."},
      {"9-var-assign a 1", "9", "Command is not supported."},
      {"10-exec-run", "10", "Invalid operation specified: -exec-run"},
      {"11info 0 4", "", "Invalid operation specified: 11info"},
      {"11data-read-memory-bytes 0 4", "11data", "Invalid operation specified: -read-memory-bytes"},
      {"   ", "", "Not enough parameters"},
  };
  for (const auto& c : cases) EXPECT_EQ(process_mi_command(c.line), error(c.token, c.text)) << c.line;
}

TEST_F(MiCommand, UnmappedMemoryIsAnErrorNotMadeUpBytes) {
  EXPECT_EQ(process_mi_command("1-data-read-memory-bytes 0x70000000 4"), error("1", "Error reading memory"));
}

TEST_F(MiCommand, QuotesGroupAWord) {
  EXPECT_EQ(process_mi_command("1-data-read-memory-bytes \"0x20000000\" \"4\""),
            process_mi_command("1-data-read-memory-bytes 0x20000000 4"));
  // The blank stays inside the quoted word, which then fails as a number instead of splitting into
  // two parameters.
  EXPECT_EQ(process_mi_command("1-data-read-memory-bytes \"0x2000 0000\" 4"),
            error("1", "'0x2000 0000' is not a valid integer value"));
}

TEST_F(MiCommand, LinesAreFramedByTheirLineEndsNotByReads) {
  const std::string first = process_mi_command("1-data-read-memory-bytes 0x20000000 2");
  const std::string second = process_mi_command("2-data-read-memory-bytes 0x20000004 2");
  MiConnection connection;
  // Without a line end nothing is answered; the text is kept and joined with the next read.
  EXPECT_EQ(connection.receive("1-data-read-memo"), "");
  EXPECT_EQ(connection.receive("ry-bytes 0x20000000 2\r\n"), first);
  // Two lines in one read give both answers in order, and the empty line after them gives none.
  EXPECT_EQ(
      connection.receive("1-data-read-memory-bytes 0x20000000 2\n2-data-read-memory-bytes 0x20000004 2\n\n"),
      first + second);
  // The error comes as soon as the line is too long, before its end has arrived. The line feed in
  // the next read ends that line without a second error, and the command after it is answered
  // normally.
  EXPECT_EQ(connection.receive(std::string(5000, 'x')), error("", "Command line too long"));
  EXPECT_EQ(connection.receive("\n2-data-read-memory-bytes 0x20000004 2\n"), second);
}

TEST_F(MiCommand, TheGdbMiPortAnswersLinesWithoutPacketFraming) {
  testing::LockedConsole console;
  // The option has to be on while the servers start. It is switched off again before the first
  // ASSERT, so a failure there cannot leave it on for later tests.
  server_options().gdbmi_enabled = true;
  testing::RunningServers servers;
  server_options().gdbmi_enabled = false;
  ASSERT_TRUE(servers.running());
  const std::uint16_t mi_port = static_cast<std::uint16_t>(servers.base() + 19);
  EXPECT_TRUE(console.printed("GDBMI Server running on 127.0.0.1:" + std::to_string(mi_port)));
  testing::RawRspClient client(mi_port);
  ASSERT_TRUE(client.connected());
  const std::string first = process_mi_command("12-data-read-memory-bytes 0x20000000 4");
  const std::string second = process_mi_command("13-var-assign x 1");
  // The first command is split inside its address, and the second send completes it and carries
  // another whole command. Waiting for two prompts collects both answers.
  client.send("12-data-read-memory-bytes 0x2000");
  client.send("0000 4\n13-var-assign x 1\n");
  EXPECT_EQ(client.receive_until("(gdb)\n", 2), first + second);
  client.send("14-data-read-memory-bytes 0x20000000 2000\n");
  EXPECT_EQ(client.receive_until("(gdb)\n", 1),
            "14^error,msg=\"gdb-mi read buffer overflow. count must be less than 1k.\"\n(gdb)\n")
      << "the connection stays open after an error";
}

}  // namespace
}  // namespace kv::gdbserver
