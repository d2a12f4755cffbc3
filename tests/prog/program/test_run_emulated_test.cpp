// RT for real: the test-run application programmed into the emulated M4's
// flash asks for service with its breakpoint and makes its requests through
// the mailbox while the engine polls it; PF then programs what it handed over.
#include <gtest/gtest.h>

#include "algorithm_rig.h"
#include "data_storage_exports.h"
#include "kv/prog/program/feature_table.h"
#include "kv/prog/session_state.h"
#include "kvfw/firmware.h"

namespace kvtest {
namespace {

// The values are the order in which the application makes its requests and also the index of each
// answer block in its RAM, so the order must match the application. kRequests comes last and is
// the count, 9.
enum AppRequest {
  kFeature,
  kLog,
  kLocalTime,
  kUtcTime,
  kQuery,
  kDialog,
  kUnknown,
  kLongLog,
  kHugeFeature,
  kRequests
};
// What an answer word holds as long as nobody writes it; it shows that a served feature request
// leaves word 15 alone.
constexpr std::uint32_t kUntouched = 0xA5A5A5A5;

class TestRunOnTheM4 : public PacedAlgorithmRig {
 protected:
  void SetUp() override {
    PacedAlgorithmRig::SetUp();
    // The order is needed: the file must be handed over and the algorithm chosen before the flash
    // can be erased and programmed, and RT runs what was programmed. A failed ASSERT here keeps
    // the test body from running.
    ASSERT_TRUE(hand_over_srecord_file(KVFW_M4_TEST_RUN_SREC));
    ASSERT_EQ(run("CM " + kClassic + " 0"), 0) << output();
    ASSERT_EQ(run("EM"), 0) << output();
    ASSERT_EQ(run("PM"), 0) << output();
  }
  // The feature table outlives the rig, so a feature left here would be seen by the next test.
  void TearDown() override { kv::prog::program::clear_features(); }

  std::int32_t run(const std::string& line) {
    // An error left by an earlier command must not show up in this command's result.
    prog_clear_programming_error();
    return execute(line);
  }
  std::uint32_t answer(int request, int word) {
    // Each request owns 64 bytes, or 16 words. Word 15 of kUnknown, request 6, is at offset 6 * 64
    // + 4 * 15 = 444.
    return ram_word(KVFW_M4_TEST_RUN_ANSWERS + 64 * static_cast<std::uint32_t>(request) + 4 * word);
  }
  std::vector<std::uint8_t> flash_bytes(std::uint32_t address, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes;
  }
  std::string output() const { return ::testing::PrintToString(sandbox.host.output()); }
};

TEST_F(TestRunOnTheM4, TheApplicationIsServedUntilItsLastBreakpoint) {
  ASSERT_EQ(run("RT"), 0) << output();
  EXPECT_TRUE(shown("Running programmed application ... "));
  EXPECT_EQ(ram_word(KVFW_M4_TEST_RUN_REQUESTS_DONE), static_cast<std::uint32_t>(kRequests));
  // Word 0, the command word, reads 0 after the refused requests too.
  for (int request = 0; request < kRequests; ++request) EXPECT_EQ(answer(request, 0), 0u) << request;

  EXPECT_TRUE(shown("Feature Recovered from programmed application : CALDATA with a length of 5 bytes."));
  EXPECT_EQ(kv::prog::program::feature_value("CALDATA"),
            (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A}));
  EXPECT_EQ(answer(kFeature, 5), 0u);
  EXPECT_EQ(answer(kFeature, 15), kUntouched);

  EXPECT_TRUE(shown("TESTLOG : self test passed"));
  EXPECT_EQ(answer(kLog, 3), 0u);

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Only year and month are compared with the host's clock, as finer fields move on while the test
  // runs. tm_year counts from 1900 and tm_mon from 0.
  EXPECT_EQ(answer(kLocalTime, 1), static_cast<std::uint32_t>(local.tm_year + 1900));
  EXPECT_EQ(answer(kLocalTime, 2), static_cast<std::uint32_t>(local.tm_mon + 1));
  EXPECT_EQ(answer(kLocalTime, 8), 0u);
  EXPECT_TRUE(shown("Local Time:    "));
  EXPECT_EQ(answer(kUtcTime, 8), 0u);

  // Refused requests report in word 15, while served ones clear a status word whose place depends
  // on the request: 5 for a feature, 3 for a log line, 8 for a time, 9 for a dialog.
  EXPECT_EQ(answer(kQuery, 15), 1u) << "no live user answers";
  EXPECT_EQ(answer(kDialog, 9), 0u);
  EXPECT_EQ(answer(kUnknown, 15), 1u);
  EXPECT_EQ(answer(kLongLog, 15), 1u);
  EXPECT_EQ(answer(kHugeFeature, 15), 2u);
  EXPECT_TRUE(shown("done."));

  // The algorithm is back: PF programs the feature the application handed over.
  ASSERT_EQ(run("PF CALDATA 3F000"), 0) << output();
  EXPECT_TRUE(shown(" ... Verified."));
  // One byte more than the feature is read: the sixth is still 0xFF, so nothing was programmed
  // behind the five bytes.
  EXPECT_EQ(flash_bytes(0x3F000, 6), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xFF}));
}

TEST_F(TestRunOnTheM4, AnAbortEndsTheRunWith82) {
  // The request is already pending when RT starts, so the run ends with 82 and not with the
  // application's last breakpoint.
  kv::prog::raise_abort_requests(1);
  EXPECT_EQ(execute("RT"), 82) << output();
  EXPECT_TRUE(shown("Error during Calibration Test."));
}

}  // namespace
}  // namespace kvtest
