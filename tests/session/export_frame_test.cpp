// The frame of the session library's exports: the re-entry refusal, the
// exception guard's lines and answers, and the API lock between threads.
#include "export_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "kv/trace_log.h"
#include "session_fixture.h"

namespace kv::sessionlib {
namespace {

// The lock and the in-routine flag belong to the library and not to one test, so the destructor
// clears the flag before it frees the lock. A test that stops halfway then cannot make the next
// one see refused calls.
class ExportFrameTest : public ::testing::Test, public kv::session::testing::SessionFixture {
 protected:
  ExportFrameTest() { create_api_lock(); }
  ~ExportFrameTest() override {
    set_in_routine(false);
    free_api_lock();
  }
};

TEST_F(ExportFrameTest, CheckingExportsRefuseACallFromInsideAnotherExport) {
  struct Row {
    Reentry outer;
    bool inner_runs;
  };
  // An outer export that checks or sets the flag makes the inner one answer its refusal value 3.
  // With none the flag stays down, so the inner body runs and gives 1. The failure values 4 and 8
  // must not appear.
  for (const Row& row : {Row{Reentry::check, false}, Row{Reentry::set, false}, Row{Reentry::none, true}}) {
    log.clear();
    bool inner_ran = false;
    const std::uint8_t inner_answer = framed<std::uint8_t>({1, row.outer}, 7, 8, [&] {
      return framed<std::uint8_t>({12, Reentry::check, "GET_REGISTER"}, 3, 4, [&] {
        inner_ran = true;
        return std::uint8_t{1};
      });
    });
    EXPECT_EQ(inner_ran, row.inner_runs);
    EXPECT_EQ(inner_answer, row.inner_runs ? 1 : 3);
    EXPECT_EQ(logged("GET_REGISTER: IGNORED (ALREADY IN ROUTINE)"), !row.inner_runs);
    EXPECT_FALSE(in_routine());
  }
}

// The first number after the frame's data is the answer to a refused call, the second the answer
// after an exception. The export's number 806 returns in the host's line as KV.806.
TEST_F(ExportFrameTest, AnExceptionGivesTheStatusLinesAndTheFailureAnswer) {
  const std::uint32_t answer =
      framed<std::uint32_t>({806, Reentry::check, "read_8bit_value"}, 1, 5,
                            []() -> std::uint32_t { throw std::runtime_error("probe gone"); });
  EXPECT_EQ(answer, 5u);
  EXPECT_TRUE(logged("EXCEPTION OCCURED!!!!!"));
  EXPECT_TRUE(host_said("Warning - Exception Occured. (KV.806)"));
  EXPECT_TRUE(host_said("Exception Message : probe gone"));
  EXPECT_FALSE(in_routine());
  // A second call on the same thread shows that the exception left neither the flag nor the lock
  // behind: a refusal would give 1 and a failure 5, but the body's own 0 comes back.
  const std::uint32_t next =
      framed<std::uint32_t>({806, Reentry::check, "read_8bit_value"}, 1, 5, [] { return 0u; });
  EXPECT_EQ(next, 0u);
}

// The message has 300 characters. Its start must reach the host, but a run of 256 must not, which
// puts the cut at 255 or below.
TEST_F(ExportFrameTest, TheExceptionMessageIsCutTo255Characters) {
  framed<int>({22, Reentry::check, "EXECUTE_COMMAND"}, -1, -1,
              []() -> int { throw std::runtime_error(std::string(300, 'm')); });
  EXPECT_TRUE(host_said("Exception Message : mmmm"));
  EXPECT_FALSE(host_said(std::string(256, 'm')));
}

TEST_F(ExportFrameTest, ASecondThreadWaitsForTheLockAndTheWaitIsLogged) {
  std::mutex gate;
  std::condition_variable changed;
  bool first_inside = false;
  bool release_first = false;
  std::atomic<bool> second_done{false};
  std::atomic<bool> waiting_logged{false};
  // This takes the place of the fixture's log, so it has to be undone at the end. The line arrives
  // from the waiting thread, which is why the flag is atomic.
  attach_debug_output([&](const char* line) {
    if (std::string_view(line).find("ERROR in VESK_DECL : ALREADY IN ROUTINE 48329043252") !=
        std::string_view::npos)
      waiting_logged = true;
  });

  std::thread first([&] {
    framed<int>({17, Reentry::check, "TARGET_HALT"}, 0, 0, [&] {
      std::unique_lock hold(gate);
      first_inside = true;
      changed.notify_all();
      // The wait gives up the gate but not the API lock, so the first export stays inside until it
      // is released. The check after it shows that the second body has not run in the meantime.
      changed.wait(hold, [&] { return release_first; });
      EXPECT_FALSE(second_done);
      return 1;
    });
  });
  {
    std::unique_lock hold(gate);
    // The second thread may start only once the first is inside; otherwise it could take the lock
    // first and never wait.
    changed.wait(hold, [&] { return first_inside; });
  }
  std::thread second([&] {
    // Not refused: the flag is the library's, but the lock makes this thread wait instead.
    second_done = framed<int>({19, Reentry::none}, 0, 0, [] { return 1; }) == 1;
  });
  while (!waiting_logged) std::this_thread::yield();
  {
    std::lock_guard hold(gate);
    release_first = true;
  }
  changed.notify_all();
  first.join();
  second.join();
  EXPECT_TRUE(second_done);
  // The listener refers to local variables of this test, so the fixture's log replaces it after
  // both threads have ended.
  log.attach();
}

}  // namespace
}  // namespace kv::sessionlib
