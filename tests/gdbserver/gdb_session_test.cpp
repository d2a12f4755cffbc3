// gdb-multiarch as the client: the server runs in this process on the real
// session library and the emulated Cortex-M4 with the test firmware; gdb
// runs as a child with the firmware's ELF.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "command_output.h"
#include "emulated_server_target.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/testing/temp_dir.h"
#include "kvfw/firmware.h"
#include "locked_console.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

std::string gdb_batch(std::uint16_t port, const std::vector<std::string>& commands, bool transcript = false,
                      const char* elf = KVFW_M4_ELF) {
  std::string command = std::string(KV_GDB) + " -batch -nx " + elf + " -ex 'set remotetimeout 10'" +
                        (transcript ? " -ex 'set debug remote 1'" : "") +
                        " -ex 'target extended-remote :" + std::to_string(port) + "'";
  for (const std::string& c : commands) command += " -ex '" + c + "'";
  return kv::elf::testing::command_output(command + " 2>&1");
}

bool contains(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern));
}

TEST(GdbSession, GdbDebugsTheEmulatedTargetThroughTheWholeStack) {
  testing::EmulatedServerTarget target;
  ASSERT_TRUE(target.connected());
  // A memory map whose text holds the framing characters: the windows must escape them.
  kv::testing::TempDir dir;
  const std::string original_map = target_settings().memory_map_files[0];
  std::string map = kv::testing::read_file(original_map);
  map.insert(map.find("<memory-map>"), "<!-- framing # $ } * -->\n");
  target_settings().memory_map_files[0] = dir.write_file("map.xml", map);
  testing::LockedConsole console;
  testing::RunningServers servers;
  ASSERT_TRUE(servers.running());

  const std::string out =
      gdb_batch(servers.base(), {"info registers", "info registers fpscr s0 s31", "print/x kvfw_initialised",
                                 "x/4xw 0x20000000", "set var kvfw_break_flag = 1", "print kvfw_break_flag",
                                 "monitor md 20000000", "info mem", "disconnect"});
  SCOPED_TRACE(out);
  EXPECT_TRUE(contains(out, R"(\npc\s+0x[0-9a-f]+)"));
  EXPECT_TRUE(contains(out, R"(\nxpsr\s+0x[0-9a-f]+)"));
  EXPECT_TRUE(contains(out, R"(\nfpscr\s+0x[0-9a-f]+)"));
  EXPECT_TRUE(contains(out, R"(\ns31\s+)"));
  EXPECT_TRUE(contains(out, R"(\$1 = 0x5eed1234)"));
  std::string words;
  for (std::uint32_t a = 0x20000000; a < 0x20000010; a += 4) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x", target.word_at(a));
    words += std::string(words.empty() ? "" : "\\s+") + word;
  }
  EXPECT_TRUE(contains(out, "0x20000000.*:\\s+" + words));
  EXPECT_TRUE(contains(out, R"(\$2 = 1)"));
  EXPECT_EQ(target.word_at(KVFW_M4_BREAK_FLAG), 1u);
  EXPECT_TRUE(contains(out, "Command Executed successfully: md 20000000"));
  EXPECT_TRUE(contains(out, R"(0x00000000 0x00040000 rw? ?flash)") ||
              contains(out, R"(flash blocksize 0x1000)"));
  EXPECT_TRUE(contains(out, R"(0x20000000 0x20010000 rw)"));

  // The handshake as gdb's own transcript shows it, on a second connection.
  const std::string transcript = gdb_batch(servers.base(), {}, true);
  SCOPED_TRACE(transcript);
  EXPECT_TRUE(contains(
      transcript,
      R"(Packet received: PacketSize=480;qXfer:memory-map:read\+;qXfer:features:read\+;QStartNoAckMode\+;vContSupported\+\n)"));
  EXPECT_TRUE(contains(
      transcript,
      R"(Sending packet: \$QStartNoAckMode#b0\s+\[remote\] Received Ack\s+\[remote\] Packet received: OK)"));
  EXPECT_TRUE(contains(transcript, R"(Sending packet: \$\?#3f\s+\[remote\] Packet received: S05)"));
  EXPECT_TRUE(contains(transcript, "Packet received: l<\\?xml[^\\n]*\\\\n<!DOCTYPE memory-map"));
  target_settings().memory_map_files[0] = original_map;
}

TEST(GdbSession, GdbRunsStepsAndStopsTheEmulatedFirmware) {
  testing::EmulatedServerTarget target;
  ASSERT_TRUE(target.connected());
  testing::LockedConsole console;
  testing::RunningServers servers;
  ASSERT_TRUE(servers.running());

  const std::string out =
      gdb_batch(servers.base(), {"break kvfw_add", "continue", "info registers pc", "stepi", "finish", "next",
                                 "delete", "watch kvfw_counter", "continue", "delete", "hbreak kvfw_scale",
                                 "continue", "delete", "print kvfw_counter", "detach"});
  SCOPED_TRACE(out);
  EXPECT_TRUE(contains(out, R"(\nBreakpoint 1, kvfw_add \(a=0, b=[^)]*1\) at )"));
  EXPECT_TRUE(contains(out, R"(\npc\s+0xfa\s+0xfa <kvfw_add>)"));
  EXPECT_TRUE(contains(out, R"(\n0x000000fc\s+18\s)"));  // stepi: one instruction on
  EXPECT_TRUE(
      contains(out, R"( in main \(\) at [^\n]*main\.c:25\n[^\n]*\nValue returned is \$1 = 1)"));  // finish
  EXPECT_TRUE(contains(out, R"(\n26\s+kvfw_float_result = kvfw_scale)"));                         // next
  EXPECT_TRUE(contains(out, R"(Hardware watchpoint 2: kvfw_counter\s+Old value = 1\s+New value = 2)"));
  EXPECT_TRUE(contains(out, R"(\nBreakpoint 3, kvfw_scale \(x=2\) at )"));
  EXPECT_TRUE(contains(out, R"(\[Inferior 1 \(Remote target\) detached\])"));
  std::smatch before;
  ASSERT_TRUE(std::regex_search(out, before, std::regex(R"(\$2 = (\d+))")));

  // Still running after the detach: a second gdb connecting finds it halted and reads on.
  EXPECT_FALSE(target.probe().core().core_halted());
  const std::string again = gdb_batch(servers.base(), {"print kvfw_counter", "info registers pc"});
  SCOPED_TRACE(again);
  std::smatch after;
  ASSERT_TRUE(std::regex_search(again, after, std::regex(R"(\$1 = (\d+))")));
  EXPECT_GT(std::stoull(after[1].str()), std::stoull(before[1].str()));
  EXPECT_TRUE(contains(again, R"(\npc\s+0x[0-9a-f]+\s+0x[0-9a-f]+ <)"));
}

// The firmware runs from flash, where every breakpoint is a hardware one and the core has six. GDB steps
// with vCont;s, so a step needs no breakpoint of its own.
TEST(GdbSession, SixHardwareBreakpointsInFlashStopAndLeaveStepsWorking) {
  testing::EmulatedServerTarget target;
  ASSERT_TRUE(target.connected());
  testing::LockedConsole console;
  testing::RunningServers servers;
  ASSERT_TRUE(servers.running());

  // Seven places the loop passes, in the order it passes them.
  std::vector<std::string> commands;
  for (const char* place : {"main.c:24", "kvfw_two_halfwords", "main.c:25", "kvfw_add", "main.c:26",
                            "kvfw_scale", "main.c:27"})
    commands.push_back(std::string("break ") + place);
  commands.insert(commands.end(), {"continue", "delete 7"});
  for (int stop = 0; stop < 6; ++stop) commands.push_back("continue");
  commands.insert(commands.end(), {"stepi", "stepi", "info registers pc", "detach"});
  const std::string out = gdb_batch(servers.base(), commands, true);
  SCOPED_TRACE(out);
  EXPECT_TRUE(contains(out, R"(Cannot insert hardware breakpoint 7)"));
  EXPECT_FALSE(contains(out, R"(Cannot insert hardware breakpoint [1-6])"));
  std::set<std::string> placed;
  const std::regex placed_at(R"(\nBreakpoint \d at 0x([0-9a-f]+): )");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), placed_at); it != std::sregex_iterator(); ++it)
    placed.insert((*it)[1]);
  ASSERT_EQ(placed.size(), 7u) << "seven places of their own";
  for (int number = 1; number <= 6; ++number)
    EXPECT_TRUE(contains(out, "\\nBreakpoint " + std::to_string(number) + ", ")) << number;
  // Steps (over each breakpoint, and the two stepi) are vCont;s answered at once, and no breakpoint is
  // inserted anywhere but at the seven places.
  const std::regex step(R"(Sending packet: \$vCont;s[:;#][^\n]*\n(?:[^\n]*\n){0,3}?[^\n]*Packet received: T05)");
  EXPECT_GE(std::distance(std::sregex_iterator(out.begin(), out.end(), step), std::sregex_iterator()), 2);
  const std::regex inserted(R"(Sending packet: \$Z1,([0-9a-f]+),)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), inserted); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(placed.count((*it)[1]), 1u) << "a breakpoint at 0x" << (*it)[1];
  const std::regex stepped_to(R"(\n0x[0-9a-f]{8}\s+\d+\s)");
  EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), stepped_to), std::sregex_iterator()), 2)
      << "each stepi stops one instruction on";
  EXPECT_TRUE(contains(out, R"(\[Inferior 1 \(Remote target\) detached\])"));
}

// The server on the emulated M4 running the image with FreeRTOS-shaped task lists.
class GdbSessionOnKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.connected());
    ASSERT_TRUE(servers.running());
  }

  testing::EmulatedServerTarget target{kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4),
                                       KVFW_M4_RTOS_BIN};
  testing::LockedConsole console;
  testing::RunningServers servers;
};

TEST_F(GdbSessionOnKernel, GdbListsTheKernelsTasksAsThreadsAndShowsTheirSavedRegisters) {
  // The first stop finds the scheduler running: from then on stop replies name the running task.
  const std::string first =
      gdb_batch(servers.base(), {"break kvfw_add", "continue", "disconnect"}, true, KVFW_M4_RTOS_ELF);
  SCOPED_TRACE(first);
  EXPECT_TRUE(contains(first, R"(Packet received: T05thread:[0-9A-F]{8};)"));
  // A client that connects now learns the tasks at once, the running one first.
  const std::string out = gdb_batch(servers.base(), {"info threads", "thread 2", "info registers", "detach"},
                                    false, KVFW_M4_RTOS_ELF);
  SCOPED_TRACE(out);
  for (const char* name : {"main", "idle", "blinky", "fpu_task", "TenLetters", "pending"})
    EXPECT_TRUE(contains(out, std::string(R"(\n\*?\s+\d+\s+Thread \d+ \()") + name + R"(\))")) << name;
  EXPECT_FALSE(contains(out, R"(Thread \d+ \(gone\))")) << "a deleted task is no thread";
  std::smatch second;
  ASSERT_TRUE(std::regex_search(out, second, std::regex(R"(\n\s+2\s+Thread (\d+) \(([^)]*)\))")));
  const auto tcb = static_cast<std::uint32_t>(std::stoul(second[1].str()));
  const std::uint32_t task = (tcb - KVFW_M4_RTOS_TCBS) / 64;
  SCOPED_TRACE("thread 2 is task " + std::to_string(task) + ", " + second[2].str());
  // The firmware saved 0xA0000000 | task << 16 | n as register n.
  for (unsigned n : {0u, 4u, 11u, 12u}) {
    char line[64];
    std::snprintf(line, sizeof line, "\\nr%u\\s+0x%08x", n, 0xA0000000u | task << 16 | n);
    EXPECT_TRUE(contains(out, line)) << line;
  }
  EXPECT_TRUE(contains(out, R"(\npc\s+0x[0-9a-f]+\s+0x[0-9a-f]+ <kvfw_task_loop)"));
  // The running task is the current thread and stands where the core stopped; the others where they were
  // switched out.
  EXPECT_TRUE(contains(out, R"(\n\*\s+\d+\s+Thread \d+ \(main\)\s+kvfw_add )"));
  EXPECT_TRUE(contains(out, R"(\n\s+\d+\s+Thread \d+ \(blinky\)\s+kvfw_task_loop )"));
  EXPECT_TRUE(contains(out, R"(\[Inferior 1 \(Remote target\) detached\])"));
}

TEST_F(GdbSessionOnKernel, AGdbAttachingToADetachedKernelFindsTheTaskRunningNow) {
  // The kernel switches to the idle task while no client is attached.
  const std::string first =
      gdb_batch(servers.base(),
                {"break kvfw_add", "continue", "delete", "set var pxCurrentTCB = &kvfw_tcbs[1]", "detach"},
                false, KVFW_M4_RTOS_ELF);
  SCOPED_TRACE(first);
  EXPECT_TRUE(contains(first, R"(\[Inferior 1 \(Remote target\) detached\])"));
  EXPECT_FALSE(target.probe().core().core_halted());
  const std::string out = gdb_batch(servers.base(), {"info threads"}, false, KVFW_M4_RTOS_ELF);
  SCOPED_TRACE(out);
  EXPECT_TRUE(
      contains(out, R"(\n\*\s+\d+\s+Thread )" + std::to_string(KVFW_M4_RTOS_TCBS + 64) + R"( \(idle\))"));
}

}  // namespace
}  // namespace kv::gdbserver
