// The semihosting console server with loopback clients, and its telnet filter.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture_console.h"
#include "free_port.h"
#include "kv/gdbserver/semihosting_console.h"
#include "kv/gdbserver/semihosting_telnet.h"
#include "raw_rsp_client.h"

namespace kv::gdbserver {
namespace {

using ConsoleClient = testing::RawRspClient;
using namespace std::literals;

// The complete first line a client receives, including its line end.
const std::string kGreeting = std::string(kConsoleGreeting) + "\r\n";

// Console input belongs to the process, not to a connection, so it is emptied before the start and
// after the stop of the server. Otherwise one test's leftover bytes would be read by the next.
class TelnetConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_console_input();
    ASSERT_TRUE(start_telnet_server("127.0.0.1", port));
  }
  void TearDown() override {
    stop_telnet_server();
    clear_console_input();
  }
  // What the console input gathers until it holds `count` bytes (or `wait_ms` passed).
  static std::string console_input(std::size_t count, int wait_ms = 2000) {
    // The result can be longer than `count`, because each take accepts as much as is waiting. Only
    // rounds that find nothing sleep, so the wait is approximate.
    std::string text;
    std::vector<std::uint8_t> bytes(kConsoleInputSize);
    for (int i = 0; i < wait_ms && text.size() < count; ++i) {
      const std::size_t n = take_console_input(bytes);
      text.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return text;
  }
  // Polls for up to about two seconds, since the server fills the buffer on its own schedule.
  static bool console_input_full() {
    for (int i = 0; i < 2000; ++i) {
      if (console_input_room() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::uint16_t port = testing::free_loopback_port();
};

TEST_F(TelnetConsole, GreetsAndTakesTypedLinesWithoutTheNegotiation) {
  ConsoleClient client(port);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.receive_until(kGreeting, 1), kGreeting);
  // WILL ECHO, a terminal-type subnegotiation, an escaped 0xFF, then the lines.
  client.send(
      "\xff\xfb\x01"
      "ab\xff\xfa\x18\x00xterm\xff\xf0"
      "c\xff\xff\r\n"sv);
  // Five bytes remain: a, b, c, one 0xFF from the doubled pair, and a single line feed for CR LF.
  // The "sv" suffix on the sent text keeps the zero byte inside the subnegotiation from ending it.
  EXPECT_EQ(console_input(5), "abc\xff\n");
  send_to_console_client("to the client");
  EXPECT_EQ(client.receive_until("client", 1), "to the client");
}

TEST_F(TelnetConsole, InputBeyondTheBufferWaitsInTheConnection) {
  ConsoleClient client(port);
  ASSERT_TRUE(client.connected());
  std::string typed;
  // The text must be longer than kConsoleInputSize for any of it to wait. The repeating alphabet
  // makes a lost or reordered piece show up in the comparison.
  for (int i = 0; i < 1500; ++i) typed += static_cast<char>('a' + i % 26);
  client.send(typed);
  ASSERT_TRUE(console_input_full());
  EXPECT_EQ(console_input(kConsoleInputSize), typed.substr(0, kConsoleInputSize));
  EXPECT_EQ(console_input(typed.size() - kConsoleInputSize), typed.substr(kConsoleInputSize));
}

TEST_F(TelnetConsole, OnlyTheFirstClientIsServed) {
  ConsoleClient first(port);
  // Waiting for the first greeting settles which client is first before the second connects. The
  // second is greeted as well, but its input is dropped and it gets no output.
  ASSERT_EQ(first.receive_until(kGreeting, 1), kGreeting);
  ConsoleClient second(port);
  ASSERT_EQ(second.receive_until(kGreeting, 1), kGreeting);
  second.send("not served\n");
  first.send("served\n");
  EXPECT_EQ(console_input(7), "served\n");
  EXPECT_EQ(console_input(1, 50), "");
  send_to_console_client("output");
  EXPECT_EQ(first.receive_until("output", 1), "output");
  EXPECT_EQ(second.receive_until("output", 1, 50), "");
}

TEST_F(TelnetConsole, ARunningServerKeepsItsFirstPort) {
  const std::uint16_t other = testing::free_loopback_port();
  // Starting again counts as success, yet the new port is not opened and the old one keeps
  // accepting clients.
  EXPECT_TRUE(start_telnet_server("127.0.0.1", other));
  EXPECT_EQ(telnet_server_port(), port);
  EXPECT_FALSE(ConsoleClient(other).connected());
  EXPECT_TRUE(ConsoleClient(port).connected());
}

TEST(TelnetConsoleStart, AFailedStartIsReportedAndLeavesTheServerStopped) {
  testing::CaptureConsole console;
  // 256 does not fit in an address byte, so the start fails. It leaves one console line, and port
  // 0 stands for no server.
  EXPECT_FALSE(start_telnet_server("256.0.0.1", testing::free_loopback_port()));
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0].rfind("KV-ERROR: EXCEPTION : ", 0), 0u) << console.lines[0];
  EXPECT_EQ(telnet_server_port(), 0);
}

TEST(TelnetInputFilter, LineEndsArriveAsOneLineFeedAcrossReads) {
  struct Case {
    std::vector<std::string> reads;
    std::string expected;
  };
  // Each inner list is a sequence of reads from the connection, split inside a CR LF, a CR NUL, a
  // negotiation or a subnegotiation. In the second row both the "\n" and the zero byte that open a
  // read belong to the CR that ended the read before.
  const std::vector<Case> cases = {
      {{"one\r\ntwo\n"}, "one\ntwo\n"},
      {{"one\r", "\ntwo\r", "\0x"s}, "one\ntwo\nx"},
      {{"a\xff", "\xfd",
        "\x03"
        "b"},
       "ab"},
      {{"\xff\xfa\x1f", "\x00\x50\xff"s, "\xf0z"}, "z"},
      {{"\xff\xf1q"}, "q"},
  };
  for (const Case& c : cases) {
    // One filter serves all reads of a row, because it has to remember an unfinished sequence
    // between them.
    TelnetInputFilter filter;
    std::string out;
    for (const std::string& read : c.reads) {
      std::string chunk(read.size(), '\0');
      // The buffer is as large as the read, which suffices because filtering only removes or
      // replaces bytes. The return value is the length kept.
      chunk.resize(filter.filter(read, chunk.data()));
      out += chunk;
    }
    EXPECT_EQ(out, c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace kv::gdbserver
