// c, s, k, D, R and the interrupt byte through the TCP server with a raw
// client, the stop replies as the check after each batch sends them, on
// the emulated Cortex-M4 running the test firmware.
#include <gtest/gtest.h>

#include <string>

#include "emulated_server_target.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "kvfw/firmware.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

using testing::RawRspClient;

// Runs a raw client against the real TCP servers and an emulated core, and compares replies byte
// for byte, acknowledgement and checksum included. The emulated target is shared by the fixture's
// tests, while console, servers and client are made anew for each one. Tests therefore begin with
// a halted core and must leave neither breakpoints nor changed registers behind. A resume is
// answered when the core stops, so tests either place a breakpoint in the firmware's loop first or
// send the interrupt byte.
constexpr unsigned kPc = 15;
// How long a test listens before it takes silence as the answer.
constexpr int kQuietMs = 100;

class RspRunControl : public ::testing::Test {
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
  // Runs while the client is still connected. It removes a breakpoint left where the core stands,
  // ignores the reply, whose form depends on the test, and halts the core for the next test.
  void TearDown() override {
    client.send(RawRspClient::packet("z1," + hex_of(pc()) + ",2"));
    client.receive_frames(1, kQuietMs);
    session_api().target_halt();
  }

  std::uint32_t pc() { return target->core_register(kPc); }
  static std::string hex_of(std::uint32_t value) { return big_endian_hex(value, 4); }
  // A hardware breakpoint where the halted firmware stands: its loop comes back to it.
  void break_where_halted() {
    client.send(RawRspClient::packet("Z1," + hex_of(pc()) + ",2"));
    // The expected plus sign limits this helper to connections that have not entered no-ack mode.
    // A failed ASSERT leaves the helper alone, not the calling test.
    ASSERT_EQ(client.receive_frames(1), "+$OK#9a");
  }
  // Returns the raw text including the acknowledgement. For a resume it waits until the stop reply
  // arrives, so something has to stop the core.
  std::string ask(std::string_view payload) {
    client.send(RawRspClient::packet(payload));
    return client.receive_frames(1);
  }

  static testing::EmulatedServerTarget* target;
  testing::LockedConsole console;
  testing::RunningServers servers;
  // Declared after servers because its initializer needs their port. It is also destroyed before
  // them, so the connection closes first.
  RawRspClient client{servers.base()};
};

testing::EmulatedServerTarget* RspRunControl::target = nullptr;

TEST_F(RspRunControl, ResumeAnswersLaterWithTheStopReplyOnceTheCoreHalts) {
  break_where_halted();
  EXPECT_EQ(ask("c"), "+$T05#b9");
  EXPECT_TRUE(target->probe().core().core_halted());
  EXPECT_EQ(ask("?"), "+$S05#b8");
  EXPECT_EQ(ask("QStartNoAckMode"), "+$OK#9a");
  // In no-ack mode the same stop reply comes without its plus sign.
  EXPECT_EQ(ask("c"), "$T05#b9");
}

TEST_F(RspRunControl, TheInterruptByteHaltsARunningCoreWithSignal2) {
  client.send(RawRspClient::packet("c"));
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");  // the stop reply carries the acknowledgement
  EXPECT_FALSE(target->probe().core().core_halted());
  // The interrupt is a bare byte, without the $, # and checksum of a packet.
  client.send("\x03");
  EXPECT_EQ(client.receive_frames(1), "+$T02#b6");
  EXPECT_TRUE(console.printed("Interrupt command received. Halting execution."));
  EXPECT_TRUE(target->probe().core().core_halted());
  // The ? reply repeats the signal of the last stop, here 2 for SIGINT.
  EXPECT_EQ(ask("?"), "+$S02#b5");
}

TEST_F(RspRunControl, AnInterruptWhileHaltedIsKeptForTheNextStop) {
  client.send("\x03");
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");
  break_where_halted();
  // The core stops at the breakpoint, but the pending interrupt turns the signal into 2. That uses
  // it up, so the next stop reports 5.
  EXPECT_EQ(ask("c"), "+$T02#b6");
  EXPECT_EQ(ask("c"), "+$T05#b9");
}

TEST_F(RspRunControl, StepAnswersAtOnceAndMovesThePc) {
  const std::uint32_t before = pc();
  EXPECT_EQ(ask("s"), "+$T05#b9");
  EXPECT_NE(pc(), before);
  EXPECT_TRUE(target->probe().core().core_halted());
}

// GDB writes SP (13) and MSP (the description's 26) alike, as an inferior call's
// set-up and its register restore do: the value written last is the one the
// core runs with, whichever of the two it went to.
TEST_F(RspRunControl, TheStackPointerWrittenLastIsTheOneTheCoreRunsWith) {
  constexpr unsigned kSp = 13;
  // The core's own number for MSP. The packets use the description's number instead, 1a in hex,
  // which is 26.
  constexpr unsigned kMsp = 17;
  const std::uint32_t saved_sp = target->core_register(kSp);
  const std::uint32_t saved_pc = pc();
  // Two different values, so the final check can tell which write won.
  const std::uint32_t first = saved_sp - 0x40;
  const std::uint32_t last = saved_sp - 0x80;
  const struct {
    const char* first_register;
    const char* last_register;
  } cases[] = {{"1a", "d"}, {"d", "1a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first_register) + " then " + c.last_register);
    ASSERT_TRUE(ask("g").starts_with("+$")) << "GDB reads the register file first";
    EXPECT_EQ(ask(std::string("P") + c.first_register + "=" + little_endian_hex(first, 4)), "+$OK#9a");
    EXPECT_EQ(ask(std::string("P") + c.last_register + "=" + little_endian_hex(last, 4)), "+$OK#9a");
    // A step over the firmware's nop, which leaves the stack pointer alone.
    EXPECT_EQ(ask("Pf=" + little_endian_hex(KVFW_M4_TWO_HALFWORDS, 4)), "+$OK#9a");
    // Written registers reach the core when it runs, so the step is needed before core_register
    // can show them.
    EXPECT_EQ(ask("s"), "+$T05#b9");
    EXPECT_EQ(target->core_register(kSp), last);
    EXPECT_EQ(target->core_register(kMsp), last);
  }
  // The target outlives this test, so the stack pointer and pc are put back for the tests after
  // it.
  EXPECT_EQ(ask("Pd=" + little_endian_hex(saved_sp, 4)), "+$OK#9a");
  EXPECT_EQ(ask("Pf=" + little_endian_hex(saved_pc, 4)), "+$OK#9a");
}

// vCont's steps answer at once as s does; its resumes answer at the next stop as c does. The first action
// decides, its thread id is ignored and a signal is dropped.
TEST_F(RspRunControl, VContStepsAndResumesThroughTheStepAndResumeHandlers) {
  // Signals are two hex digits, as in S05 and Cb0-style actions; the part after a colon is a
  // thread id.
  const struct {
    const char* payload;
    bool steps;
  } cases[] = {
      {"vCont;s", true},  {"vCont;s:1;c", true},  {"vCont;S05:1", true}, {"vCont;Sb0", true},
      {"vCont;c", false}, {"vCont;c:1", false},   {"vCont;C0b", false},  {"vCont;C02:-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::uint32_t before = pc();
    if (c.steps) {
      EXPECT_EQ(ask(c.payload), "+$T05#b9");
      // A step must move the pc, whereas a resume comes back to the breakpoint at the address it
      // started from.
      EXPECT_NE(pc(), before);
    } else {
      break_where_halted();
      EXPECT_EQ(ask(c.payload), "+$T05#b9") << "the stop at the breakpoint";
      // Removed in each round, since a later case sets its own breakpoint.
      client.send(RawRspClient::packet("z1," + hex_of(before) + ",2"));
      ASSERT_EQ(client.receive_frames(1), "+$OK#9a");
    }
    EXPECT_TRUE(target->probe().core().core_halted());
  }
}

TEST_F(RspRunControl, AVContActionThatIsNotServedRunsNothing) {
  // Stop and range stepping are not offered, the empty action names nothing, C5 lacks a digit, Sxx
  // is not hex, and cs has a stray letter after the action.
  for (const char* payload : {"vCont;t", "vCont;r1000,1002", "vCont;", "vCont;C5", "vCont;Sxx", "vCont;cs"}) {
    const std::uint32_t before = pc();
    EXPECT_EQ(ask(payload), "+$E00#a5") << payload;
    EXPECT_EQ(pc(), before) << payload;
    EXPECT_TRUE(target->probe().core().core_halted()) << payload;
  }
}

TEST_F(RspRunControl, KillAnswersNothingAndTheNextQueryReportsIt) {
  client.send(RawRspClient::packet("k"));
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");
  // The kill is remembered per connection: the new client sees an ordinary stop, and the first
  // client still gets its X09 afterwards, once.
  RawRspClient next(servers.base());
  next.send(RawRspClient::packet("?"));
  EXPECT_EQ(next.receive_frames(1), "+$S05#b8") << "a new connection starts without the kill";
  EXPECT_EQ(ask("?"), "+$X09#c1");
  EXPECT_EQ(ask("?"), "+$S05#b8");
}

TEST_F(RspRunControl, DetachRemovesTheBreakpointsAndLeavesTheCoreRunning) {
  break_where_halted();
  EXPECT_EQ(ask("D"), "+$OK#9a");
  // The firmware's loop would come back to the breakpoint within this wait if it were still set.
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");  // the removed breakpoint stops nothing
  EXPECT_FALSE(target->probe().core().core_halted());
}

TEST_F(RspRunControl, AClientConnectingToARunningCoreFindsItHaltedWithSignal2) {
  // Detaching is used here to get a running core that no client is waiting for.
  EXPECT_EQ(ask("D"), "+$OK#9a");
  ASSERT_FALSE(target->probe().core().core_halted());
  RawRspClient second(servers.base());
  second.send(RawRspClient::packet("?"));
  EXPECT_EQ(second.receive_frames(1), "+$S02#b5");
  EXPECT_TRUE(target->probe().core().core_halted());
  EXPECT_TRUE(console.printed("Target is running: halting it for the connecting client."));
  second.send(RawRspClient::packet("pf"));
  const std::string pc_reply = second.receive_frames(1);
  // Thirteen characters are the plus sign, $, eight digits, # and two checksum digits.
  EXPECT_EQ(pc_reply.size(), 13u) << "its registers can be read: " << pc_reply;
  second.send(RawRspClient::packet("?"));
  EXPECT_EQ(second.receive_frames(1), "+$S02#b5") << "the halt is no new stop";
  second.send(RawRspClient::packet("s"));
  EXPECT_EQ(second.receive_frames(1), "+$T05#b9");
}

TEST_F(RspRunControl, APortOfACoreTheDeviceLacksLeavesTheRunningCoreToItsClient) {
  client.send(RawRspClient::packet("c"));
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");
  // The port's distance from the base selects the core, so base + 2 stands for core 2.
  RawRspClient second_core(static_cast<std::uint16_t>(servers.base() + 2));
  second_core.send(RawRspClient::packet("?"));
  EXPECT_TRUE(second_core.closed_by_server(2000));
  EXPECT_TRUE(console.printed_containing("Connection on port " + std::to_string(servers.base() + 2) +
                                         " refused: the device has no core 2"));
  EXPECT_FALSE(target->probe().core().core_halted());
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "") << "no stop reaches the first client";
  // The first client's resume is still pending, and its interrupt gets the usual answer with the
  // acknowledgement for c.
  client.send("\x03");
  EXPECT_EQ(client.receive_frames(1), "+$T02#b6");
}

TEST_F(RspRunControl, ResumeWithSkipResumeRunsNothingYetReportsTheStop) {
  // The servers run in this process, so the test can set the core's record directly. The flag
  // holds for one resume, which clears it.
  core_debug_info(current_core()).skip_resume = true;
  const std::uint32_t before = pc();
  EXPECT_EQ(ask("c"), "+$T05#b9");
  EXPECT_EQ(pc(), before);
  EXPECT_FALSE(core_debug_info(current_core()).skip_resume);
}

TEST_F(RspRunControl, RestartResetsTheCoreRecordAndAnswersNothing) {
  core_debug_info(current_core()).interrupted = true;
  client.send(RawRspClient::packet("R"));
  // The wait also gives the server time to handle the packet before the record is read.
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");
  EXPECT_FALSE(core_debug_info(current_core()).interrupted);
}

TEST(RspTargetLost, AnUnpluggedProbeEndsTheSessionAtTheNextPoll) {
  // A target of its own, because unplugging the probe would spoil the one the fixture's tests
  // share.
  testing::EmulatedServerTarget target;
  ASSERT_TRUE(target.connected());
  testing::LockedConsole console;
  testing::RunningServers servers;
  ASSERT_TRUE(servers.running());
  RawRspClient client(servers.base());
  ASSERT_TRUE(client.connected());
  client.send(RawRspClient::packet("?"));
  // Shows that the session is alive before the probe goes away.
  EXPECT_EQ(client.receive_frames(1), "+$S05#b8");
  EXPECT_FALSE(session_ended());
  target.probe().unplug();
  // The idle client's empty batches come every 20 ms.
  for (int wait = 0; wait < 50 && !session_ended(); ++wait) client.receive_frames(1, 10);
  EXPECT_TRUE(session_ended());
  EXPECT_EQ(client.receive_frames(1, kQuietMs), "");  // nothing is sent for a lost target
  // The flag is shared by the whole process, so it is cleared for the tests that follow.
  session_ended() = false;
}

}  // namespace
}  // namespace kv::gdbserver
