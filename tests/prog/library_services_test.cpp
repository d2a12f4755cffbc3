// The API lock, result texts, the terminate path, the host menu, the feature
// codes and the parameter-text routines.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "kv/command_exception.h"
#include "kv/engine/target_state.h"
#include "kv/flashprog_api.h"
#include "kv/prog/api_lock.h"
#include "kv/prog/library_services.h"
#include "kv/prog/param_text.h"
#include "kv/prog/session_state.h"
#include "prog_fixture.h"

// Drives the library's service routines directly and checks the state they leave behind. The lock
// tests create and free the API lock around each case and watch its flag and its log line, once
// from one thread and once from two. The other fixture tests work on the interface record, through
// which the host's menu callback is reached, and on the shared exit, abort and target-state
// values. The result texts and parameter conversions need no fixture.
extern "C" prog_special_features_fn prog_special_features;

namespace prog_test {
namespace {

using namespace kv::prog;

class LibraryServices : public ProgFrame {};

// The lock lives from load to unload; each test makes and frees its own.
class ApiLock : public ProgFrame {
 protected:
  ApiLock() { create_api_lock(); }
  ~ApiLock() override { free_api_lock(); }
  kv::testing::CapturingLogSink log;
};

// Enter and leave must do nothing without a lock, and enter must not set the flag either.
TEST(ApiLockLifetime, BeforeItExistsNothingIsLocked) {
  free_api_lock();
  enter_api_lock();
  EXPECT_FALSE(in_routine_flag());
  leave_api_lock();
}

TEST_F(ApiLock, TheOwnerEntersAgainAndTheFirstLeaveClearsTheFlag) {
  enter_api_lock();
  EXPECT_TRUE(in_routine_flag());
  // The second entry by the same thread does not block; it is only reported in the log. It still
  // has to be matched by a leave of its own, hence the two leaves below.
  enter_api_lock();
  EXPECT_TRUE(logged(log, "ERROR in VESK_DECL : ALREADY IN ROUTINE 48329043252"));
  leave_api_lock();
  EXPECT_FALSE(in_routine_flag()) << "a flag, not a counter";
  leave_api_lock();
}

TEST_F(ApiLock, ASecondThreadWaitsUntilTheFirstLeaves) {
  enter_api_lock();
  std::atomic<bool> entered{false};
  std::thread second([&] {
    ApiLockSection section;
    // Set only once the section has the lock, so a true value means the wait is over.
    entered = true;
  });
  // The line is written before the wait, so once it is there the thread waits.
  while (!logged(log, "ERROR in VESK_DECL : ALREADY IN ROUTINE 48329043252")) std::this_thread::yield();
  // A non-fatal check on purpose of order: leaving the test here would destroy a thread that is
  // still joinable, which ends the program.
  EXPECT_FALSE(entered);
  leave_api_lock();
  // After the join the section's destructor has run too, so the flag can be read as cleared.
  second.join();
  EXPECT_TRUE(entered);
  EXPECT_FALSE(in_routine_flag());
}

TEST(CommandResultText, EachCodeHasItsText) {
  EXPECT_EQ(command_result_text(0).view(), "command_executed_no_error");
  EXPECT_EQ(command_result_text(2).view(), "command_executed_no_error");
  EXPECT_EQ(command_result_text(1).view(), "command_executed_with_error");
  EXPECT_EQ(command_result_text(-1).view(), "command_unrecognized");
  EXPECT_EQ(command_result_text(5).view(), "INVALID COMMAND RESULT - ACK!");
}

TEST_F(LibraryServices, TerminateRecordsTheExitCodeAndRaisesTheRequests) {
  kv::testing::CapturingLogSink log;
  // An exit code of 0 is recorded as 1, while 7 is kept; the log line shows the recorded code as
  // eight hexadecimal digits.
  for (const auto& [code, recorded, text] :
       {std::tuple{0, 1, "terminate_program(00000001)"}, std::tuple{7, 7, "terminate_program(00000007)"}}) {
    clear_error();
    try {
      terminate_program(code);
      ADD_FAILURE() << "terminate_program returned";
    } catch (const kv::CommandException& e) {
      EXPECT_STREQ(e.what(), "Exiting Application...");
    }
    EXPECT_EQ(library_exit_code(), recorded);
    EXPECT_TRUE(logged(log, text));
    EXPECT_TRUE(quit_requested());
    for (int i = 0; i < kAbortRequestFlags; ++i) EXPECT_TRUE(abort_request_flag(i));
    EXPECT_EQ(record.exception_flag, 0) << "the export guard reports it, not the terminate path";
  }
}

TEST_F(LibraryServices, AStatePushLandsOnTheRingOnce) {
  // The text is cut to 255 characters, the most a short string with a one-byte length can hold.
  // The second push equals the first and is dropped, so the second pop finds nothing and gives
  // tgt_Nochange, while the last significant state remains.
  push_target_state_all_cores(kv::engine::tgt_Halted, std::string(300, 'h'));
  push_target_state_all_cores(kv::engine::tgt_Halted, std::string(300, 'h'));
  EXPECT_EQ(kv::engine::pop_target_state(), kv::engine::tgt_Halted);
  EXPECT_EQ(kv::engine::current_state_text().view(), std::string(255, 'h'));
  EXPECT_EQ(kv::engine::pop_target_state(), kv::engine::tgt_Nochange) << "the repeat was skipped";
  EXPECT_EQ(kv::engine::last_significant_state(), kv::engine::tgt_Halted);
}

struct MenuCall {
  std::int32_t operation = -1, item = 0, value = 0;
  std::string caption;
  void* context = nullptr;
};
MenuCall last_menu_call;

std::int32_t host_menu(std::int32_t operation, std::int32_t item, const void* caption, std::int32_t value,
                       void* context) {
  const auto* text = static_cast<const kv_short_string_255*>(caption);
  // The caption is built from its length byte, not from a terminator, and copied so that the test
  // can read it after the call has returned.
  last_menu_call = {operation, item, value, std::string(text->text, text->length), context};
  // An arbitrary value that shows the callback's result is passed back unchanged.
  return 4711;
}

TEST_F(LibraryServices, AMenuOperationReachesTheHostsCallbackWhenThereIsOne) {
  EXPECT_EQ(host_menu_operation(MenuAddEntry, 3, "Program", 1, nullptr), 0);
  // Until this field is set the operation returns 0 without a call; the same holds at the end,
  // when there is no interface record at all.
  record.field_265 = reinterpret_cast<kv_host_procedure_fn>(&host_menu);
  int context = 0;
  EXPECT_EQ(host_menu_operation(MenuChangeString, 3, std::string(300, 'c'), 9, &context), 4711);
  EXPECT_EQ(last_menu_call.operation, MenuChangeString);
  EXPECT_EQ(last_menu_call.item, 3);
  EXPECT_EQ(last_menu_call.value, 9);
  EXPECT_EQ(last_menu_call.caption, std::string(255, 'c'));
  EXPECT_EQ(last_menu_call.context, &context);
  set_interface_record(nullptr);
  EXPECT_EQ(host_menu_operation(MenuAddEntry, 3, "Program", 1, nullptr), 0);
}

TEST_F(LibraryServices, TheVerifiedRangesAreHandedOutOnlyToAnAddress) {
  // Without an address to store the pointer in, the request is refused with 0; with one it returns
  // 1 and the pointer leads to the count and the ranges. An unknown feature code gives 0 as well.
  EXPECT_EQ(prog_special_features(KV_PROG_FEATURE_VERIFIED_CRC_RANGES, 1, nullptr), 0);
  set_verified_crc_ranges({{0x0, 0x3FF}, {0x8000, 0x8FFF}});
  const prog_verified_ranges* ranges = nullptr;
  EXPECT_EQ(prog_special_features(KV_PROG_FEATURE_VERIFIED_CRC_RANGES, 0, &ranges), 1);
  ASSERT_NE(ranges, nullptr);
  ASSERT_EQ(ranges->count, 2u);
  EXPECT_EQ(ranges->ranges[1].start, 0x8000u);
  EXPECT_EQ(ranges->ranges[1].end, 0x8FFFu);
  EXPECT_EQ(prog_special_features(KV_PROG_FEATURE_ATTACH_DEBUG_OUTPUT, 1, nullptr), 0) << "no procedure";
  EXPECT_EQ(prog_special_features(0x12345678, 1, &ranges), 0);
}

TEST(ParamText, HexadecimalParametersAndTheirDefault) {
  struct Case {
    const char* text;
    std::int32_t with_default_7;
    bool converts;
  };
  // Text is hexadecimal with an optional minus sign. Blanks on either side, a $ prefix and empty
  // text are refused, as is 100000000, which needs more than 32 bits. FFFFFFFF fits as a bit
  // pattern and reads as -1.
  const Case cases[] = {
      {"1F", 31, true},        {"", 7, false},    {"-10", -16, true},     {" 1F", 7, false},
      {"1F ", 7, false},       {"G1", 7, false},  {"FFFFFFFF", -1, true}, {"7fffffff", INT32_MAX, true},
      {"100000000", 7, false}, {"$1F", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(param_str_to_int_def(c.text, 7), c.with_default_7);
    // A value no case produces, so the check below can tell that a failed conversion leaves the
    // output untouched.
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ(param_try_str_to_int(c.text, value), c.converts);
    EXPECT_EQ(value, c.converts ? static_cast<std::uint32_t>(c.with_default_7) : 0xDEADu);
    if (c.converts)
      EXPECT_EQ(param_str_to_int(c.text), c.with_default_7);
    else
      EXPECT_THROW(param_str_to_int(c.text), ParamConversionError);
  }
  // The result is always eight upper-case hexadecimal digits, with negatives in two's complement:
  // 26 gives 0000001A and -1 gives FFFFFFFF.
  EXPECT_EQ(int_to_str(26).view(), "0000001A");
  EXPECT_EQ(int_to_str(-1).view(), "FFFFFFFF");
  EXPECT_EQ(int_to_str(INT32_MIN).view(), "80000000");
  EXPECT_FALSE(return_false_stub());
}

}  // namespace
}  // namespace prog_test
