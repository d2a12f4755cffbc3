// The kernel probe's symbol lookup and the thread packets without a target:
// the lookup only records what the client answers, and with awareness off
// the packets answer as a target with one thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "capture_console.h"
#include "kv/gdbserver/kernel_probe.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"

namespace kv::gdbserver {
namespace {

// Plays the client's side of the qSymbol exchange and of the thread packets through
// dispatch_packet, and checks the replies, the console lines and the probe's state. The array
// holds the names in the order the server requests them; the tests index it by step, so its order
// is part of what they check. The probe is shared state reached through kernel_probe(): the
// fixture installs a fresh one before each test and releases it afterwards. The last two tests use
// no fixture and look at thread ids and probe creation.
constexpr const char* kSymbols[] = {
    "pxCurrentTCB",
    "pxReadyTasksLists",
    "xDelayedTaskList1",
    "xDelayedTaskList2",
    "xPendingReadyList",
    "uxCurrentNumberOfTasks",
    "uxDeletedTasksWaitingCleanUp",
    "xSuspendedTaskList",
    "xSchedulerRunning",
};

class KernelProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { install_kernel_probe(make_kernel_probe(KernelDriver::freertos_armv7f)); }
  void TearDown() override { release_kernel_probe(); }

  std::string ask(std::string_view payload) { return dispatch_packet(flags, payload).data; }
  // The client's answer is the value's hex digits, then the symbol name with each byte in hex. An
  // empty value means the client does not know the symbol; the name still follows, which tells it
  // from the bare "qSymbol::" that opens the exchange.
  static std::string answer(const std::string& value, const char* name) {
    return "qSymbol:" + value + ":" + upper_hex_of_bytes(name);
  }
  bool printed(const std::string& line) const {
    return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
  }

  testing::CaptureConsole console;
  ConnectionFlags flags;
};

TEST_F(KernelProbeTest, EachAnswerRequestsTheNextSymbolUntilAllNineAreKnown) {
  EXPECT_EQ(ask("qSymbol::"), "qSymbol:" + upper_hex_of_bytes(kSymbols[0]));
  EXPECT_TRUE(printed("Searching for FreeRTOS Kernel Symbols..."));
  for (int n = 0; n < 9; ++n) {
    // The digit completes an eight-digit address: n = 8 gives 20000108, the value expected in the
    // printed line below.
    const std::string reply = ask(answer("2000010" + std::to_string(n), kSymbols[n]));
    // The ninth answer leaves nothing to request, so the reply is OK; the condition also keeps
    // kSymbols[9] from being read.
    EXPECT_EQ(reply, n < 8 ? "qSymbol:" + upper_hex_of_bytes(kSymbols[n + 1]) : "OK");
  }
  EXPECT_TRUE(kernel_probe()->symbols_resolved);
  EXPECT_TRUE(printed("  Symbol xSchedulerRunning found. (0x20000108)"));
  EXPECT_TRUE(printed("Successfully initialized kernel symbols. FreeRTOS analysis enabled."));
  EXPECT_FALSE(thread_awareness_active()) << "not before a stop has seen the scheduler running";
}

TEST_F(KernelProbeTest, OnlyTheDeletedTaskCountMayBeUnknown) {
  const struct {
    const char* unknown;
    bool resolved;
    // A required symbol that is unknown ends the exchange at its own request: pxReadyTasksLists is
    // second in the order, so two requests are made. The deleted-task count may be missing, so all
    // nine are.
    int requests;  // symbol requests the server made
  } cases[] = {
      {"uxDeletedTasksWaitingCleanUp", true, 9},
      {"pxReadyTasksLists", false, 2},
      {"xSchedulerRunning", false, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unknown);
    // A new probe puts the exchange back at the first symbol; the one before it has already gone
    // through its steps.
    install_kernel_probe(make_kernel_probe(KernelDriver::freertos_armv6));
    console.lines.clear();
    int requests = 0;
    std::string reply = ask("qSymbol::");
    for (int n = 0; reply != "OK" && n < 9; ++n) {
      ++requests;
      EXPECT_EQ(reply, "qSymbol:" + upper_hex_of_bytes(kSymbols[n]));
      // The std::string makes == compare characters; two const char* would compare addresses.
      reply = ask(answer(std::string(c.unknown) == kSymbols[n] ? "" : "20000200", kSymbols[n]));
    }
    EXPECT_EQ(reply, "OK");
    EXPECT_EQ(requests, c.requests);
    EXPECT_EQ(kernel_probe()->symbols_resolved, c.resolved);
    EXPECT_EQ(printed("  " + std::string(c.unknown) + " not found. FreeRTOS analysis not enabled."),
              !c.resolved);
  }
}

TEST_F(KernelProbeTest, AValueThatIsNotHexEndsTheExchangeAndKeepsTheStep) {
  ask("qSymbol::");
  EXPECT_EQ(ask(answer("2000zz00", kSymbols[0])), "OK");
  // The step counts requests already made, so it is 1 once the first name has been asked for. The
  // bad value leaves it there, and the next answer is still taken as the one for kSymbols[0].
  EXPECT_EQ(kernel_probe()->symbol_step, 1u);
  EXPECT_FALSE(kernel_probe()->symbols_resolved);
  EXPECT_EQ(ask(answer("20000100", kSymbols[0])), "qSymbol:" + upper_hex_of_bytes(kSymbols[1]))
      << "a proper answer to the same request goes on";
}

TEST_F(KernelProbeTest, WithAwarenessOffTheTargetHasOneThread) {
  for (const bool with_probe : {true, false}) {
    SCOPED_TRACE(with_probe ? "probe without symbols" : "no probe");
    if (!with_probe) release_kernel_probe();
    EXPECT_EQ(ask("qC"), "OK");
    EXPECT_EQ(ask("qfThreadInfo"), "l");
    EXPECT_EQ(ask("qsThreadInfo"), "l");
    EXPECT_EQ(ask("T20000100"), "E10");
    EXPECT_EQ(ask("Hg20000100"), "OK");
    EXPECT_EQ(ask("Hc-1"), "OK");
    EXPECT_EQ(ask("qThreadExtraInfo,20000100"), "");
  }
  // The loop's second pass has released the probe; with one installed this packet would bring the
  // first symbol request.
  EXPECT_EQ(ask("qSymbol::"), "OK") << "no probe: nothing to look up";
}

TEST(ThreadIds, TravelAsEightUpperCaseHexDigits) {
  EXPECT_EQ(thread_id_text(0x2000ab0c), "2000AB0C");
  EXPECT_EQ(thread_id_text(0x10), "00000010");
  EXPECT_EQ(thread_id_text(kNoThread), "");
  const struct {
    const char* text;
    std::uint32_t id;
  } cases[] = {
      {"2000ab0c", 0x2000ab0c}, {" \t2000AB0C\r\n", 0x2000ab0c}, {"", kNoThread}, {"-1", kNoThread},
      {"20zz", kNoThread},      {"123456789", kNoThread},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_thread_id(c.text), c.id) << c.text;
}

TEST(KernelProbeCreation, ASecondCreationEndsTheProgram) {
  // The statement runs in a child process, so the probe made there does not exist in this one and
  // the creation further down can succeed.
  EXPECT_EXIT(
      {
        testing::CaptureConsole console;
        create_kernel_probe("freertos", KernelDriver::freertos_armv6);
        create_kernel_probe("freertos", KernelDriver::freertos_armv6);
      },
      ::testing::ExitedWithCode(1), "");
  {
    testing::CaptureConsole console;
    EXPECT_FALSE(create_kernel_probe("zephyr", KernelDriver::none));
    EXPECT_EQ(console.lines, std::vector<std::string>{"Creating kernel driver for zephyr"});
    EXPECT_TRUE(create_kernel_probe("freertos", KernelDriver::freertos_armv7f)) << "no probe existed";
  }
  release_kernel_probe();
}

}  // namespace
}  // namespace kv::gdbserver
