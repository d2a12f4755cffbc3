// Kernel awareness on the real stack: task lists and saved contexts placed in
// the emulated Cortex-M4's RAM, found through the qSymbol exchange and read
// back through the thread packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "capture_console.h"
#include "emulated_target_test.h"
#include "kernel_image.h"
#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/kernel_probe.h"
#include "kv/gdbserver/rsp_dispatch.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/rsp_registers.h"
#include "kv/gdbserver/rsp_threads.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {
namespace {

using testing::KernelImage;
using testing::kTaskFpscr;
using testing::kTaskRegisterTag;
using testing::kTaskSingleTag;
using testing::kTaskXpsr;
using testing::SavedContext;

// Builds FreeRTOS task lists and saved contexts in emulated RAM and checks what the debugger
// packets make of them. A test fills a KernelImage with tasks, sets the running task and the task
// counts, and then lets activate() resolve the symbols and produce a stop reply, so changes made
// to RAM later need another stop reply to be seen. From there ask() sends packets such as Hg, g
// and P through the dispatcher, and the answers are compared with words read straight from RAM or
// from the core. The probe is global to the process, so a test that switches driver installs a new
// probe and image together.
constexpr std::uint32_t kKernelBase = 0x20006000;
// The g layout of the emulated M4 with its FPU: r0..pc, xPSR, MSP, PSP, the
// special bytes, FPSCR, s0..s31.
constexpr std::size_t kSp = 13;
constexpr std::size_t kXpsrSlot = 16;
constexpr std::size_t kMspSlot = 17;
constexpr std::size_t kFpscrSlot = 20;
constexpr std::size_t kFirstSingleSlot = 21;
// Slots count 32-bit words of the g reply: 16 core registers, xPSR, MSP, PSP, one word of special
// bytes, FPSCR and 32 singles make 53. P packets number registers differently: xPSR is slot 16
// here but register 25 there.
constexpr std::size_t kSlots = 53;

// Takes eight hex digits per word, low byte first, so "78563412" gives 0x12345678. A group that
// does not parse counts as 0 and a shorter rest is dropped, so an error reply such as "E10" gives
// no words and fails the caller's size check.
std::vector<std::uint32_t> words_of(const std::string& text) {
  std::vector<std::uint32_t> words;
  for (std::size_t at = 0; at + 8 <= text.size(); at += 8)
    words.push_back(static_cast<std::uint32_t>(parse_little_endian_hex(text.substr(at, 8), 4).value_or(0)));
  return words;
}

class RspThreadsTarget : public testing::EmulatedTargetTest {
 protected:
  void SetUp() override {
    // The base goes first because install() builds the image on its target.
    EmulatedTargetTest::SetUp();
    install(KernelDriver::freertos_armv7f);
  }
  // The probe outlives the fixture; a fresh one drops the resolved symbols and threads, so the
  // next test does not start with awareness on.
  void TearDown() override { install_kernel_probe(make_kernel_probe(KernelDriver::freertos_armv7f)); }

  // Starts over with an unresolved probe and an empty image at the same base address. Task
  // addresses from an earlier image must not be used afterwards, since the new one reuses that
  // RAM.
  void install(KernelDriver driver) {
    install_kernel_probe(make_kernel_probe(driver));
    image = std::make_unique<KernelImage>(*target, kKernelBase);
  }
  // Takes the packet's content without framing. The same flags serve each call, so one ask() can
  // build on the one before, as a client's packets do on one connection.
  std::string ask(std::string_view payload) { return dispatch_packet(flags, payload).data; }
  // The symbols known and a stop seen: awareness on.
  std::string activate() {
    // The symbols come first: the stop reply needs their addresses to find the lists and the
    // running task.
    image->answer_symbol_lookup();
    return stop_reply();
  }
  // Reads past the packet layer, so a task selected with Hg does not change the result. The number
  // is the session's own: MSP is 17 here and 0x1a in a P packet.
  std::uint32_t core_register(std::uint32_t number) {
    std::uint32_t value = 0;
    session_api().get_register(number, &value);
    return value;
  }

  ConnectionFlags flags;
  std::unique_ptr<KernelImage> image;
};

TEST_F(RspThreadsTarget, SavedContextsGiveEachTasksRegistersAndItsStackPointer) {
  const struct {
    const char* what;
    KernelDriver driver;
    // The three flags stand for a saved EXC_RETURN word, saved FPU state and an alignment word, in
    // that order.
    SavedContext context;
    // Distance from the saved top of stack to the task's SP once the whole context is popped.
    // r4-r11 and the eight-word exception frame take 32 + 32 = 64; EXC_RETURN adds 4; FPU state
    // adds 64 for s16-s31 and 72 for s0-s15, FPSCR and a reserved word, giving 204. Padding adds 4
    // more.
    std::uint32_t frame_bytes;
  } cases[] = {
      {"ARMv6-M", KernelDriver::freertos_armv6, {false, false, false}, 64},
      {"ARMv6-M, padded", KernelDriver::freertos_armv6, {false, false, true}, 68},
      {"EXC_RETURN, no FPU state", KernelDriver::freertos_armv7f, {true, false, false}, 68},
      {"EXC_RETURN with FPU state", KernelDriver::freertos_armv7f, {true, true, false}, 204},
      {"EXC_RETURN with FPU state, padded", KernelDriver::freertos_armv7f, {true, true, true}, 208},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install(c.driver);
    const std::uint32_t running = image->add_task("run", image->ready_list(1), {});
    const std::uint32_t task = image->add_task("task", image->delayed_list_1(), c.context);
    image->set_running(running);
    image->set_task_counts(2, 0);
    activate();
    // Without awareness the register checks below would say nothing about the saved context, so
    // the test stops here.
    ASSERT_TRUE(thread_awareness_active());
    const std::uint32_t top = image->top_of_stack(task);
    // Checks the image's own arithmetic against the table before the server's answer is judged by
    // it.
    EXPECT_EQ(image->task_sp(task), top + c.frame_bytes);

    ASSERT_EQ(ask("Hg" + thread_id_text(task)), "OK");
    const std::vector<std::uint32_t> regs = words_of(ask("g"));
    ASSERT_EQ(regs.size(), kSlots);
    for (std::uint32_t n = 0; n <= 15; ++n) {
      // SP is not stored in the context; it is worked out from the top of stack and checked on its
      // own below.
      if (n == kSp) continue;
      // Each saved register holds the tag combined with its own number, so two swapped offsets
      // would show.
      EXPECT_EQ(regs[n], kTaskRegisterTag | n) << "r" << n;
    }
    EXPECT_EQ(regs[kSp], top + c.frame_bytes);
    // Bit 9 of a stacked xPSR records that the processor inserted an alignment word. It is masked
    // out so padded and unpadded cases compare with the same value.
    EXPECT_EQ(regs[kXpsrSlot] & ~(1u << 9), kTaskXpsr);
    EXPECT_EQ(regs[kMspSlot], core_register(17)) << "MSP is the core's";
    const bool fpu = c.context.fpu_state;
    // A task without saved FPU state reads as zeros here and in the singles, not as whatever the
    // core's FPU holds.
    EXPECT_EQ(regs[kFpscrSlot], fpu ? kTaskFpscr : 0u);
    for (std::uint32_t s = 0; s < 32; ++s)
      EXPECT_EQ(regs[kFirstSingleSlot + s], fpu ? kTaskSingleTag | s : 0u) << "s" << s;
  }
}

TEST_F(RspThreadsTarget, WritesLandInTheSavedContextAndTheRestGoToTheCore) {
  for (const bool fpu : {false, true}) {
    SCOPED_TRACE(fpu ? "with FPU state" : "without FPU state");
    install(KernelDriver::freertos_armv7f);
    const std::uint32_t running = image->add_task("run", image->ready_list(1), {});
    const std::uint32_t task = image->add_task("task", image->suspended_list(), {true, fpu, false});
    image->set_running(running);
    image->set_task_counts(2, 0);
    activate();
    ASSERT_EQ(ask("Hg" + thread_id_text(task)), "OK");
    const std::uint32_t top = image->top_of_stack(task);
    // From the top of stack: r4-r11 at 0 to 28, EXC_RETURN at 32, then s16-s31 if saved, then the
    // exception frame. Those 16 singles push the frame up by 64 bytes, so r0 lies at 36 or 100 and
    // xPSR at 64 or 128.
    const std::uint32_t b = fpu ? 64 : 0;
    // P numbers as the target description gives them: xPSR is 25.
    const struct {
      unsigned remote;
      std::uint32_t offset;
    } writes[] = {{0, 36 + b},  {3, 48 + b},  {4, 0},       {11, 28},
                  {12, 52 + b}, {14, 56 + b}, {15, 60 + b}, {25, 64 + b}};
    // Raised before each write, so each register gets a value of its own and a word left from an
    // earlier write cannot pass.
    std::uint32_t value = 0x11110000;
    for (const auto& w : writes) {
      SCOPED_TRACE(w.remote);
      ++value;
      char packet[32];
      // The register number is hexadecimal, so xPSR goes out as P19, and the value is sent low
      // byte first.
      std::snprintf(packet, sizeof packet, "P%x=%s", w.remote, little_endian_hex(value, 4).c_str());
      EXPECT_EQ(ask(packet), "OK");
      EXPECT_EQ(target->word_at(top + w.offset), value);
    }
    if (fpu) {
      // The singles start at register 0x40, which makes s16 0x50. They lie apart in the context:
      // s0 follows xPSR at 128 + 4 = 132, while s16 follows EXC_RETURN at 36.
      EXPECT_EQ(ask("P40=" + little_endian_hex(0x3F800000, 4)), "OK");  // s0
      EXPECT_EQ(target->word_at(top + 132), 0x3F800000u);
      EXPECT_EQ(ask("P50=" + little_endian_hex(0x40000000, 4)), "OK");  // s16
      EXPECT_EQ(target->word_at(top + 36), 0x40000000u);
    }

    std::vector<std::uint32_t> before;
    // 204 bytes span the largest unpadded context. Without FPU state the context ends at 68, and
    // the words behind it are compared too.
    for (std::uint32_t at = top; at < top + 204; at += 4) before.push_back(target->word_at(at));
    EXPECT_EQ(ask("Pd=" + little_endian_hex(0x20001234, 4)), "OK") << "SP: nothing to write";
    std::vector<std::uint32_t> after;
    for (std::uint32_t at = top; at < top + 204; at += 4) after.push_back(target->word_at(at));
    EXPECT_EQ(after, before);
    // The stack pointer saved in the task itself must not move either, or the context would be
    // looked for in the wrong place.
    EXPECT_EQ(image->top_of_stack(task), top);

    const std::uint32_t msp = core_register(17);
    EXPECT_EQ(ask("P1a=" + little_endian_hex(msp - 8, 4)), "OK");
    EXPECT_EQ(core_register(17), msp - 8) << "MSP is not in the context: the core's is written";
    // Puts the core's MSP back, so the next pass starts from the same stack.
    EXPECT_EQ(ask("P1a=" + little_endian_hex(msp, 4)), "OK");
    // A value that is not hex and a packet without "=" get the same error.
    EXPECT_EQ(ask("P0=zz"), "E05");
    EXPECT_EQ(ask("P0"), "E05");
  }
}

TEST_F(RspThreadsTarget, TheSymbolLookupAsksForNineSymbolsInOrder) {
  testing::CaptureConsole console;
  // The image plays the client and answers each request with an address; the replies collected
  // here are what the server sent back.
  const std::vector<std::string> replies = image->answer_symbol_lookup();
  std::vector<std::string> asked;
  // The name follows the 8-character prefix in hex. One that does not decode is kept as "?", so it
  // fails the comparison instead of vanishing.
  for (const std::string& reply : replies)
    if (reply.starts_with("qSymbol:")) asked.push_back(bytes_of_hex(reply.substr(8)).value_or("?"));
  EXPECT_EQ(asked, (std::vector<std::string>{"pxCurrentTCB", "pxReadyTasksLists", "xDelayedTaskList1",
                                             "xDelayedTaskList2", "xPendingReadyList",
                                             "uxCurrentNumberOfTasks", "uxDeletedTasksWaitingCleanUp",
                                             "xSuspendedTaskList", "xSchedulerRunning"}));
  EXPECT_EQ(replies.back(), "OK");
  EXPECT_TRUE(kernel_probe()->symbols_resolved);
  EXPECT_NE(
      std::find(console.lines.begin(), console.lines.end(),
                "  Symbol pxCurrentTCB found. (0x" + thread_id_text(image->symbol("pxCurrentTCB")) + ")"),
      console.lines.end());
  EXPECT_EQ(console.lines.back(), "Successfully initialized kernel symbols. FreeRTOS analysis enabled.");
}

TEST_F(RspThreadsTarget, WithoutTheDeletedTaskCountTheTaskCountIsTakenAsItIs) {
  const std::uint32_t a = image->add_listed_task("a", image->ready_list(0));
  const std::uint32_t b = image->add_listed_task("b", image->ready_list(3));
  image->set_running(a);
  // Were the deleted count read, 2 - 1 would stop the walk before priority 3.
  image->set_task_counts(2, 1);
  // The name given is the one the image leaves unanswered; the lookup must still count as resolved
  // without it.
  image->answer_symbol_lookup({"uxDeletedTasksWaitingCleanUp"});
  ASSERT_TRUE(kernel_probe()->symbols_resolved);
  EXPECT_EQ(stop_reply(), "T05thread:" + thread_id_text(a) + ";");
  EXPECT_EQ(ask("qfThreadInfo"), "m" + thread_id_text(a) + "," + thread_id_text(b));
}

TEST_F(RspThreadsTarget, TasksOfEveryListBecomeThreadsWithTheirNames) {
  const std::uint32_t running = image->add_listed_task("main", image->ready_list(2));
  const std::uint32_t delayed = image->add_listed_task("blinky", image->delayed_list_1());
  const std::uint32_t delayed2 = image->add_listed_task("timer", image->delayed_list_2());
  const std::uint32_t pending = image->add_listed_task("pend", image->pending_list());
  const std::uint32_t ten = image->add_listed_task("TenLetters", image->suspended_list());
  const std::uint32_t idle = image->add_listed_task("idle", image->ready_list(0));
  image->set_running(running);
  // Seven tasks less one waiting for clean-up leaves the six that are listed.
  image->set_task_counts(7, 1);
  // Before the symbols are known there is no thread to name, so the answer is a bare OK.
  EXPECT_EQ(ask("qC"), "OK");
  EXPECT_EQ(activate(), "T05thread:" + thread_id_text(running) + ";");
  EXPECT_EQ(ask("qC"), "QC" + thread_id_text(running));
  EXPECT_EQ(ask("?"), "T05thread:" + thread_id_text(running) + ";") << "a client connecting now";
  std::string expected = "m";
  // The order of the walk: both delayed lists, pending, suspended, then the ready lists from
  // priority 0 up. The running task comes last because it sits at priority 2, not because it runs.
  for (const std::uint32_t id : {delayed, delayed2, pending, ten, idle, running})
    expected += (expected.size() > 1 ? "," : "") + thread_id_text(id);
  EXPECT_EQ(ask("qfThreadInfo"), expected);
  // Six ids fit in the first reply, so the follow-up only ends the list.
  EXPECT_EQ(ask("qsThreadInfo"), "l");
  EXPECT_EQ(ask("qThreadExtraInfo," + thread_id_text(ten)), hex_encode_text("TenLetters"))
      << "ten bytes without a zero byte: all ten";
  EXPECT_EQ(ask("qThreadExtraInfo," + thread_id_text(delayed)), hex_encode_text("blinky"));
  // An id that is no listed task gets an empty name, but an error from T and Hg.
  EXPECT_EQ(ask("qThreadExtraInfo,20000001"), "");
  EXPECT_EQ(ask("T" + thread_id_text(idle)), "OK");
  EXPECT_EQ(ask("T20000001"), "E10");
  EXPECT_EQ(ask("Hg20000001"), "E10");

  image->set_running(0x20000001);
  EXPECT_EQ(stop_reply(), "T05") << "a running task that is not listed gets no thread part";
}

TEST_F(RspThreadsTarget, TheRunningTaskAndTheResumePacketsLeaveRegistersToTheCore) {
  const std::uint32_t running = image->add_task("main", image->ready_list(1), {});
  const std::uint32_t other = image->add_task("other", image->ready_list(1), {});
  image->set_running(running);
  image->set_task_counts(2, 0);
  activate();
  // The baseline is read from the core before any task is selected.
  const std::string core = read_all_registers();
  EXPECT_EQ(ask("Hg" + thread_id_text(running)), "OK");
  EXPECT_EQ(ask("g"), core) << "the running task's registers are the core's";
  EXPECT_EQ(ask("Hg" + thread_id_text(other)), "OK");
  EXPECT_NE(ask("g"), core);
  EXPECT_EQ(ask("Hc" + thread_id_text(running)), "OK");
  EXPECT_NE(ask("g"), core) << "Hc changes no selection";
  for (const std::string& step_packet : {std::string("s"), "vCont;s:" + thread_id_text(other) + ";c"}) {
    // Selected again in each pass, because the step of the pass before dropped the selection.
    EXPECT_EQ(ask("Hg" + thread_id_text(other)), "OK");
    const std::string step = ask(step_packet);
    // The stop names the task the kernel has as running, even when vCont asked to step the other
    // one.
    EXPECT_TRUE(step.starts_with("T05thread:" + thread_id_text(running) + ";")) << step;
    EXPECT_EQ(ask("g"), read_all_registers()) << step_packet << ": a step forgets the selection";
  }
  EXPECT_EQ(ask("Hg" + thread_id_text(other)), "OK");
  // Thread 0 gives the selection back to the core.
  EXPECT_EQ(ask("Hg0"), "OK");
  EXPECT_EQ(ask("g"), read_all_registers());

  for (const std::string& resume_packet : {std::string("c"), "vCont;c:" + thread_id_text(other)}) {
    EXPECT_EQ(ask("Hg" + thread_id_text(other)), "OK");
    ask(resume_packet);
    // The resume leaves the core running and nothing in this test waits for a stop, so the core is
    // halted and its running flag cleared by hand before g is asked.
    session_api().target_halt();
    core_debug_info(current_core()).running = false;
    EXPECT_EQ(ask("g"), read_all_registers()) << resume_packet << ": a resume forgets the selection";
  }
}

TEST_F(RspThreadsTarget, TwoHundredTasksComeInChunksThatFitTheReplyLimit) {
  std::vector<std::uint32_t> tasks;
  for (int n = 0; n < 200; ++n)
    tasks.push_back(image->add_listed_task("t" + std::to_string(n),
                                           image->ready_list(static_cast<std::uint32_t>(n % 4))));
  image->set_running(tasks[0]);
  image->set_task_counts(200, 0);
  activate();
  std::vector<std::uint32_t> listed;
  std::string reply = ask("qfThreadInfo");
  int chunks = 0;
  // The limit of 50 ends the loop should "l" not come. A reply of k ids is 9k characters long, so
  // at most 53 fit in 480 (477) and 200 tasks need at least four replies.
  for (; reply != "l" && chunks < 50; reply = ask("qsThreadInfo"), ++chunks) {
    ASSERT_EQ(reply[0], 'm');
    EXPECT_LE(reply.size(), 480u);
    // Ids start after the "m" and are eight digits and a separator apart.
    for (std::size_t at = 1; at < reply.size(); at += 9)
      listed.push_back(parse_thread_id(reply.substr(at, 8)));
  }
  EXPECT_GT(chunks, 1);
  EXPECT_EQ(listed.size(), 200u);
  std::vector<std::uint32_t> sorted_tasks = tasks;
  // The walk goes list by list, not in order of creation, so both sides are sorted. Equal vectors
  // then rule out a task missed or repeated where two chunks meet.
  std::sort(sorted_tasks.begin(), sorted_tasks.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, sorted_tasks);
}

TEST_F(RspThreadsTarget, AnInconsistentKernelEndsTheWalkAtItsBounds) {
  testing::CaptureConsole console;
  const auto reported = [&] {
    return std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& line) {
      return line.find("task lists are inconsistent") != std::string::npos;
    });
  };
  // A list that loops: its count says more items than it holds, and the
  // second item points back to the first.
  const std::uint32_t a = image->add_listed_task("a", image->delayed_list_1());
  const std::uint32_t b = image->add_listed_task("b", image->delayed_list_1());
  image->set_running(a);
  // The first word of a list is its item count.
  image->word(image->delayed_list_1(), 0xFFFFFFFF);
  // The list item lies 4 bytes into the task and its next pointer 4 bytes into the item, so b's
  // item now leads back to a's at a + 4.
  image->word(b + 4 + 4, a + 4);
  image->set_task_counts(2, 0);
  activate();
  ASSERT_TRUE(thread_awareness_active());
  // Going round the loop adds no task a second time, and awareness stays on.
  EXPECT_EQ(kernel_probe()->threads.size(), 2u);
  EXPECT_TRUE(reported());

  // A task count that the lists never reach: the ready lists end where the
  // lists after them start over with tasks listed already.
  install(KernelDriver::freertos_armv7f);
  // Drops the first half's report, which would otherwise satisfy the check at the end.
  console.lines.clear();
  const std::uint32_t c = image->add_listed_task("c", image->ready_list(3));
  image->add_listed_task("d", image->delayed_list_1());
  image->set_running(c);
  image->set_task_counts(0x7FFFFFFF, 0);
  activate();
  EXPECT_EQ(kernel_probe()->threads.size(), 2u);
  EXPECT_TRUE(reported());
  // The running task is still recognised although the walk ended on a bound.
  EXPECT_EQ(current_thread_id(), c);
}

}  // namespace
}  // namespace kv::gdbserver
