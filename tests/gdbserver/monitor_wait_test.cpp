// A monitor run command that waits on the running core, through the TCP
// server with raw clients on the emulated Cortex-M4: the client's interrupt
// ends the wait, and other clients are answered meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "emulated_server_target.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

using testing::RawRspClient;
using Clock = std::chrono::steady_clock;

constexpr int kInterruptReplyMs = 1000;
constexpr int kOtherClientReplyMs = 500;

std::string monitor_packet(std::string_view command) {
  return RawRspClient::packet("qRcmd," + upper_hex_of_bytes(command));
}

std::string monitor_reply(std::string_view line) {
  return "+" + RawRspClient::packet(upper_hex_of_bytes(std::string(line) + "\r\n"));
}

long milliseconds_since(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class MonitorWait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { target = new testing::EmulatedServerTarget(); }
  static void TearDownTestSuite() {
    delete target;
    target = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(target->connected());
    ASSERT_TRUE(servers.running());
    ASSERT_TRUE(client.connected());
  }
  void TearDown() override { session_api().target_halt(); }

  // "monitor go" sent, and the core seen running while the command waits.
  void start_waiting_go() {
    client.send(monitor_packet("go"));
    const Clock::time_point start = Clock::now();
    while (target->probe().core().core_halted() && milliseconds_since(start) < kInterruptReplyMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(target->probe().core().core_halted());
    ASSERT_EQ(client.receive_frames(1, 100), "") << "the command waits for the core";
  }
  // The interrupt ends the wait: the monitor reply, then the stop, within a second.
  void interrupt_and_expect_the_stop() {
    const Clock::time_point start = Clock::now();
    client.send("\x03");
    const std::string expected = monitor_reply("Command Executed successfully: go") + "+$T02#b6";
    EXPECT_EQ(client.receive_frames(2, kInterruptReplyMs), expected);
    EXPECT_LT(milliseconds_since(start), kInterruptReplyMs);
    EXPECT_TRUE(target->probe().core().core_halted());
  }

  static testing::EmulatedServerTarget* target;
  testing::LockedConsole console;
  testing::RunningServers servers;
  RawRspClient client{servers.base()};
};

testing::EmulatedServerTarget* MonitorWait::target = nullptr;

TEST_F(MonitorWait, TheClientsInterruptEndsAWaitingGoWithTheReplyAndAStop) {
  start_waiting_go();
  interrupt_and_expect_the_stop();
  EXPECT_EQ(client.receive_frames(1, 100), "") << "one stop reply";
  client.send(RawRspClient::packet("?"));
  EXPECT_EQ(client.receive_frames(1), "+$S02#b5");
}

// Each request is answered in time, also after the first: the check after a batch does not wait
// behind the running command.
TEST_F(MonitorWait, AnotherClientIsAnsweredWhileAMonitorCommandWaits) {
  start_waiting_go();
  RawRspClient other(servers.base());
  ASSERT_TRUE(other.connected());
  for (int request = 0; request < 3; ++request) {
    SCOPED_TRACE(request);
    const Clock::time_point start = Clock::now();
    other.send(RawRspClient::packet("qC"));
    EXPECT_EQ(other.receive_frames(1, kOtherClientReplyMs), "+$OK#9a");
    EXPECT_LT(milliseconds_since(start), kOtherClientReplyMs);
  }
  interrupt_and_expect_the_stop();
}

}  // namespace
}  // namespace kv::gdbserver
