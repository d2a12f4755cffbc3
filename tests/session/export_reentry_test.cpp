// Every checking export refuses a call that arrives while another export is
// inside, with its own answer and IGNORED line; without a library loaded the
// others give the core's inactive answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "export_frame.h"
#include "host_events.h"
#include "session_fixture.h"

extern "C" {
// The exports are declared by hand with C linkage, which carries no argument types. A signature
// that differs from the definition would still link, so these lines must be kept in step with the
// library.
std::uint32_t read_data_byte(std::uint32_t, std::uint8_t*);
std::uint32_t write_data_long(std::uint32_t, std::uint32_t);
std::uint8_t get_register(std::uint32_t, std::uint32_t*);
std::uint8_t set_register(std::uint32_t, std::uint32_t);
std::uint8_t get_mcu_register(std::uint32_t, std::uint32_t, std::uint32_t*);
std::uint8_t target_step();
std::uint8_t target_halt();
std::uint8_t target_running();
std::uint32_t get_target_state();
std::uint8_t control_cache(std::uint32_t, std::uint32_t);
std::uint32_t read_bytes(std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*);
std::uint8_t put_block(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*,
                       std::uint8_t*);
std::uint8_t set_breakpoint(std::uint32_t);
std::uint32_t read_32bit_value(std::uint32_t, std::uint32_t, std::uint32_t*);
void write_16bit_value(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*);
std::uint8_t special_features(std::uint32_t, std::uint8_t, void*);
std::int32_t execute_command(const char*);
std::int32_t execute_command_quiet(const char*);
std::uint32_t start_download();
std::uint32_t end_download();
std::uint8_t menu_selected(std::uint32_t);
}

namespace kv::sessionlib {
namespace {

// No library is loaded, so a call that is let through gets an inactive answer. Setting the flag by
// hand stands for another export being inside; the destructor clears it for the next test.
class ExportReentry : public ::testing::Test, public kv::session::testing::SessionFixture {
 protected:
  ExportReentry() { create_api_lock(); }
  ~ExportReentry() override {
    set_in_routine(false);
    free_api_lock();
  }
};

// The refusal value depends on the export: the memory reads and writes in the table give 1, the
// state query 9 and the commands -1, while the others give 0. A caller must therefore know its
// export's own value.
TEST_F(ExportReentry, EachCheckingExportAnswersItsReentryValue) {
  std::uint8_t byte = 0;
  std::uint32_t word = 0;
  std::uint8_t buffer[4] = {};
  struct Row {
    const char* ignored;
    // One common return type lets exports of different widths share the table. The signed -1 of
    // the command exports widens to 64 set bits, so the expected value is cast in the same way.
    std::function<std::uint64_t()> call;
    std::uint64_t answer;
  };
  const Row rows[] = {
      {"READ_DATA_BYTE", [&] { return read_data_byte(0x20000000, &byte); }, 1},
      {"WRITE_DATA_LONG", [&] { return write_data_long(0x20000000, 5); }, 1},
      {"GET_REGISTER", [&] { return get_register(15, &word); }, 0},
      {"SET_REGISTER", [&] { return set_register(15, 1); }, 0},
      {"GET_mcu_register", [&] { return get_mcu_register(0, 15, &word); }, 0},
      {"TARGET_STEP", [&] { return target_step(); }, 0},
      {"TARGET_HALT", [&] { return target_halt(); }, 0},
      {"GET_TARGET_STATE", [&] { return get_target_state(); }, 9},
      {"CONTROL_CACHE", [&] { return control_cache(0, 4); }, 0},
      {"READ_BYTES", [&] { return read_bytes(0, buffer, 4, &word); }, 1},
      {"put_block", [&] { return put_block(0, 0, 4, 1, buffer, nullptr); }, 0},
      {"SET_BREAKPOINT", [&] { return set_breakpoint(0x100); }, 0},
      {"EXECUTE_COMMAND", [&] { return execute_command("ver"); }, static_cast<std::uint64_t>(-1)},
      {"EXECUTE_COMMAND_QUIET", [&] { return execute_command_quiet("ver"); }, static_cast<std::uint64_t>(-1)},
      {"START_DOWNLOAD", [&] { return start_download(); }, 0},
      {"END_DOWNLOAD", [&] { return end_download(); }, 0},
  };
  set_in_routine(true);
  for (const Row& row : rows) {
    log.clear();
    EXPECT_EQ(row.call(), row.answer) << row.ignored;
    EXPECT_TRUE(logged(std::string(row.ignored) + ": IGNORED (ALREADY IN ROUTINE)")) << row.ignored;
    // A refused call did not raise the flag and must not lower it, or the next call would get in
    // while the outer export is still running.
    EXPECT_TRUE(in_routine()) << row.ignored;
  }
}

// These exports report through the status pointer, where 1 means no access. It may be null: the
// refusal is then only logged. The last check shows that a refused call leaves out the log text
// for a missing status.
TEST_F(ExportReentry, ARefusedSizedAccessWritesNoAccessOnlyThroughAStatusPointer) {
  set_in_routine(true);
  std::uint32_t status = 0;
  read_32bit_value(0, 0x20000000, &status);
  EXPECT_EQ(status, 1u);
  status = 0;
  write_16bit_value(0, 0x20000000, 7, &status);
  EXPECT_EQ(status, 1u);
  read_32bit_value(0, 0x20000000, nullptr);
  EXPECT_TRUE(logged("read_32bit_value: IGNORED (ALREADY IN ROUTINE)"));
  EXPECT_FALSE(logged("(Not Requested)"));
}

// The first call is let through and answers false, which is then the value to repeat. The log
// lines tell the two calls apart, since both answer 0.
TEST_F(ExportReentry, RefusedTargetRunningRepeatsTheLastAnswer) {
  EXPECT_EQ(target_running(), 0);
  EXPECT_TRUE(logged("TARGET_RUNNING: result = false"));
  set_in_routine(true);
  EXPECT_EQ(target_running(), 0);
  EXPECT_TRUE(logged("TARGET_RUNNING: IGNORED (ALREADY IN ROUTINE)"));
}

// Two events are queued and each finds no menu handler, so that line must appear twice after the
// accepted call. The refused call before it must leave both in the queue.
TEST_F(ExportReentry, GetTargetStateRunsTheQueuedHostEventsFirstUnlessRefused) {
  queue_javalink_event(7);
  queue_javalink_event(0x12300005);
  set_in_routine(true);
  EXPECT_EQ(get_target_state(), 9u);
  EXPECT_TRUE(javalink_event_pending()) << "a refused call drains nothing";
  set_in_routine(false);
  log.clear();
  get_target_state();
  EXPECT_FALSE(javalink_event_pending());
  const auto& lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "No Menu Handler."), 2);
  EXPECT_EQ(next_javalink_event(), 0x45678u) << "an empty queue's value, masked to 20 bits";
  queue_javalink_event(0x12300005);
  // Only the low 20 bits of an event are handed out: 12300005 masked with FFFFF leaves 5.
  EXPECT_EQ(next_javalink_event(), 5u);
}

// An accepted choice answers 1 even here, without a library. The refusal is logged under a longer
// name than the call itself, so a search for the usual prefix would still need the whole text.
TEST_F(ExportReentry, AMenuChoiceWhileAnExportRunsIsRefused) {
  EXPECT_EQ(menu_selected(3), 1);
  EXPECT_TRUE(logged("MENU_SELECTED: menu_id = 3"));
  EXPECT_TRUE(logged("MENU_SELECTED: result = true"));
  set_in_routine(true);
  EXPECT_EQ(menu_selected(3), 0);
  EXPECT_TRUE(logged("EXTERNAL_CALL_MENU_SELECTED: IGNORED (ALREADY IN ROUTINE)"));
}

// These calls are not refused, so they run to their end and log both their arguments and their
// result. A read without a library says no access through its status, and a feature code that is
// not known answers 0.
TEST_F(ExportReentry, WithoutALibraryTheExportsAnswerInactive) {
  std::uint32_t status = 0;
  read_32bit_value(0, 0x20000000, &status);
  EXPECT_EQ(status, 1u);
  EXPECT_TRUE(logged("read_32bit_value: access = $00000000 address = 20000000"));
  EXPECT_TRUE(logged("                result = $00000000 MEM_RESULT=MemNoAccess"));
  const std::uint32_t state = get_target_state();
  EXPECT_TRUE(logged("GET_TARGET_STATE: result = " + std::to_string(state)));
  EXPECT_EQ(set_breakpoint(0x100), 0);
  EXPECT_TRUE(logged("SET_BREAKPOINT: addr = 00000100"));
  EXPECT_TRUE(logged("SET_BREAKPOINT: result = false"));
  EXPECT_EQ(special_features(0x12345678, 0, nullptr), 0);
  // Checked after the whole row of calls, so an export that forgot to lower the flag on its
  // inactive path shows up here.
  EXPECT_FALSE(in_routine());
}

}  // namespace
}  // namespace kv::sessionlib
