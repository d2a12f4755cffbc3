// The probe-side special features against the emulated USB probe: the
// loop-back test, raw access to the byte protocol, the support-folder
// override, the update progress callback and the codes that are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kv/host_settings.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_feature_requests.h"
#include "kv/probe/probe_protocol.h"
#include "kv/testing/capture_log.h"
#include "feature_target_stub.h"
#include "probe_fixture.h"

namespace probetest {
namespace {

namespace feature = kv::probe::feature;
using kv::probe::handle_special_feature;

// The second byte of a loop-back request, after the escape byte 7.
constexpr std::uint8_t kLoopbackCommand = 148;

// Shortens the calls of this file: the second and third values stay 0, and a buffer left out
// reaches the handler as a null pointer.
bool run(std::uint32_t code, bool set, std::uint32_t v1 = 0, void* data = nullptr, void* data2 = nullptr) {
  return handle_special_feature(code, set, v1, 0, 0, data, data2);
}

class SpecialFeaturesTest : public ProbeTest {};

// Name texts longer than their bound, asked for without a limit of the
// caller's: the host's buffer holds the bound and its zero, and the bytes
// behind it stay as they were.
TEST(FeatureNameTexts, WithoutACallerLimitAtMostTheBoundIsWritten) {
  TracePortTarget target;
  // 400 names of 200 letters make at least 80,000 characters, so the text has to be cut at the
  // bound and cannot simply fit.
  target.description_names.assign(400, std::string(200, 'D'));
  target.cores.assign(400, std::string(200, 'C'));
  const kv::probe::ScopedSpecialFeatureTarget use(target);
  constexpr std::size_t kCanary = 32 * 1024;  // more than the texts run past their bound
  for (const std::uint32_t code : {feature::kListDeviceDescriptions, feature::kListCoreNames}) {
    SCOPED_TRACE(code);
    // The buffer has room for the bound, its zero and then the canary. The '#' filling makes a
    // write behind the zero show up in the count below.
    std::vector<char> buffer(kv::probe::kMaxFeatureNameText + 1 + kCanary, '#');
    ASSERT_TRUE(run(code, true, 0, buffer.data()));
    // Reading the buffer as a C string stops at the first zero, so this size also proves that the
    // zero stands right at the bound.
    EXPECT_EQ(std::string(buffer.data()).size(), kv::probe::kMaxFeatureNameText);
    EXPECT_EQ(std::count(buffer.end() - kCanary, buffer.end(), '#'), static_cast<std::ptrdiff_t>(kCanary))
        << "nothing written past the bound's zero";
  }
  target.cores = {std::string(1000, 'N')};
  std::vector<char> name(kv::probe::kMaxCoreNameText + 1 + kCanary, '#');
  ASSERT_TRUE(run(feature::kCoreByName, false, 0, name.data()));
  EXPECT_EQ(std::string(name.data()), std::string(kv::probe::kMaxCoreNameText, 'N'));
  EXPECT_EQ(std::count(name.end() - kCanary, name.end(), '#'), static_cast<std::ptrdiff_t>(kCanary));
}

TEST_F(SpecialFeaturesTest, LoopbackReportsBytesAndBlocksPerSecondAndShiftsItsPattern) {
  open_probe();
  // The pattern depends on the number of the run, so a second pass is needed to see it move on;
  // the model's block count adds up to 2000 by then.
  for (std::uint8_t run_number : {1, 2}) {
    SCOPED_TRACE(static_cast<int>(run_number));
    clear_requests();
    std::uint32_t bytes_per_second = 0;
    std::uint32_t blocks_per_second = 0;
    const std::int64_t before = sandbox.clock.now();
    ASSERT_TRUE(run(feature::kLoopbackTest, false, 0, &bytes_per_second, &blocks_per_second));
    // At least 1 keeps the divisions below defined when the fake clock did not move.
    const auto elapsed = static_cast<std::uint64_t>(std::max<std::int64_t>(sandbox.clock.now() - before, 1));
    const auto capped = [](std::uint64_t v) {
      return static_cast<std::uint32_t>(
          std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
    };
    // A run moves 1000 blocks of 1000 bytes, and the clock counts microseconds: an elapsed
    // 2,000,000 gives 500,000 bytes and 500 blocks per second. Very short times exceed 32 bits and
    // are capped.
    EXPECT_EQ(bytes_per_second, capped(1'000'000'000'000 / elapsed));
    EXPECT_EQ(blocks_per_second, capped(1'000'000'000 / elapsed));
    const auto sent = new_requests();
    ASSERT_EQ(sent.size(), 1000u);
    EXPECT_EQ(probe->observed().loopback_blocks, 1000 * run_number);
    ASSERT_EQ(sent[0].size(), 1003u) << "7, 148, 1000 bytes and the closing 0";
    EXPECT_EQ(sent[0][1], kLoopbackCommand);
    // Block i, byte j carries (run + i + j) mod 256.
    EXPECT_EQ(sent[0][2], run_number + 1 + 1);
    // Byte j sits at index j + 1 behind the two command bytes. For run 1 the sum is 2001, which
    // leaves 209 in a byte.
    EXPECT_EQ(sent[999][1001], static_cast<std::uint8_t>(run_number + 1000 + 1000));
    EXPECT_EQ(sent[0].back(), 0);
  }
  EXPECT_TRUE(run(feature::kLoopbackTest, false)) << "both results are optional";
}

TEST_F(SpecialFeaturesTest, LoopbackNamesTheFirstWrongByte) {
  open_probe();
  probe->corrupt_loopback_byte(2 * 1000 + 4);  // block 3, byte 5
  std::uint32_t failed_at = 0;
  std::uint32_t untouched = 77;
  EXPECT_FALSE(run(feature::kLoopbackTest, false, 0, &failed_at, &untouched));
  // On a failure the first result carries the number of the wrong byte in place of a rate, and the
  // second is left as the caller had it.
  EXPECT_EQ(failed_at, 5u);
  EXPECT_EQ(untouched, 77u);
  EXPECT_TRUE(logged(sandbox.host.output(), "Error block 3 byte 5"));
  EXPECT_EQ(probe->observed().loopback_blocks, 3) << "the test ends at the wrong byte";
}

TEST_F(SpecialFeaturesTest, RawAccessReachesTheProbeWithItsOwnTimeout) {
  open_probe();
  ASSERT_TRUE(run(feature::kRawTimeout, true, 700));
  clear_requests();
  // Escape 7, 149 asks for the upgrade CRC word.
  ASSERT_TRUE(run(feature::kRawSendByte, true, 0x307));
  ASSERT_TRUE(run(feature::kRawSendLastByte, true, 149));
  ASSERT_EQ(new_requests(), (std::vector<Bytes>{{7, 149}})) << "the low byte of value 1 is sent";
  // Bit 0x80 of a USB endpoint address marks the direction towards the host, so this picks the
  // reads. The raw time-out of 700 shows up there as 800, with 100 added.
  const auto& transfers = device->transfers();
  EXPECT_TRUE(std::any_of(transfers.begin(), transfers.end(), [](const auto& t) {
    return (t.endpoint & 0x80) != 0 && t.timeout_ms == 700 + 100;
  })) << "the reply is awaited for the raw time-out";
  // The start value 0xCC is neither 0 nor 1, so a handshake flag that was never written cannot
  // pass for a good one.
  std::uint8_t high = 0xCC, low = 0xCC, good = 0xCC;
  // The reply word arrives high byte first, so the order of these two receives matters.
  ASSERT_TRUE(run(feature::kRawReceiveByte, false, 0, &high));
  ASSERT_TRUE(run(feature::kRawReceiveByte, false, 0, &low));
  EXPECT_EQ(high << 8 | low, probe->config().upgrade_crc8);
  ASSERT_TRUE(run(feature::kRawHandshakeGood, false, 0, &good));
  EXPECT_EQ(good, 1);
  EXPECT_FALSE(run(feature::kRawReceiveByte, false)) << "a receive needs its byte";
  EXPECT_FALSE(run(feature::kRawHandshakeGood, false));
}

TEST_F(SpecialFeaturesTest, AnExceptionGivesFalseAndTheLogLine) {
  open_probe();
  kv::testing::CapturingLogSink log;
  // Sets the bad state directly, without a failing transfer, so the exception comes from the
  // handshake check itself. The feature call must turn it into false and not let it reach the
  // host.
  kv::probe::set_HS_ERROR(kv::probe::kHsBad);
  std::uint8_t good = 0xCC;
  // With the handshake bad and no update running HS_GOOD ends the command.
  EXPECT_FALSE(run(feature::kRawHandshakeGood, false, 0, &good));
  EXPECT_TRUE(logged(log.lines(), "EXCEPTION OCCURED!!!!!"));
}

TEST_F(SpecialFeaturesTest, TheSupportFolderOverrideTakesOnlyATrustedAbsoluteFolder) {
  kv::testing::TempDir other;
  const std::string open_to_others = other.make_dir("open");
  ASSERT_EQ(::chmod(open_to_others.c_str(), 0777), 0);
  const std::string trusted = other.make_dir("trusted");
  ASSERT_EQ(::chmod(trusted.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
    std::string folder_after;
  };
  // The order of the rows matters: each refused row expects the folder of the first row to be
  // still in force, and the last row moves back.
  const Case cases[] = {
      {"trusted", trusted, true, trusted + "/"},
      {"open to others", open_to_others, false, trusted + "/"},
      {"relative", "sup/folder", false, trusted + "/"},
      {"missing", other.path() + "/none", false, trusted + "/"},
      {"back to the test folder", support.path(), true, support.path() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request takes a writable pointer, so the text is copied out of the constant table first.
    std::string text = c.text;
    EXPECT_EQ(run(feature::kSupportFolderOverride, true, 0, text.data()), c.accepted);
    EXPECT_EQ(kv::get_support_folder().str(), c.folder_after);
  }
  EXPECT_TRUE(run(feature::kSupportFolderOverride, true)) << "an absent text clears the override";
  EXPECT_TRUE(kv::support_folder_override().str().empty());
}

// Kept at namespace level because the callback is a plain function pointer and cannot carry a
// fixture; the test clears it before use.
std::vector<std::string> progress_texts;
void host_progress(const char* text) { progress_texts.emplace_back(text); }

TEST_F(SpecialFeaturesTest, TheProgressCallbackGetsTheUpdateTexts) {
  progress_texts.clear();
  ASSERT_TRUE(run(feature::kUpdateProgressCallback, true, 0, reinterpret_cast<void*>(&host_progress)));
  kv::probe::report_update_progress("Erasing ...");
  EXPECT_EQ(progress_texts, std::vector<std::string>{"Erasing ..."});
  // A null callback unregisters the earlier one, so the next text must not arrive and the count
  // stays at 1.
  ASSERT_TRUE(run(feature::kUpdateProgressCallback, true));
  kv::probe::report_update_progress("not seen");
  EXPECT_EQ(progress_texts.size(), 1u);
}

TEST_F(SpecialFeaturesTest, CodesOutsideTheTableAndTargetCodesWithoutATargetGiveFalse) {
  open_probe();
  // Usable buffers are passed on purpose: the refusal has to come from the code and not from a
  // missing buffer.
  std::uint32_t word = 1;
  char text[64] = "x";
  for (std::uint32_t code : {feature::kTraceStartStop - 1, 0u, 0x42000006u, 0x58004004u, 0x5800555Cu,
                             0x58006002u, 0x59000004u, 0x59000012u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(handle_special_feature(code, true, 1, 1, 1, &word, &word));
    EXPECT_FALSE(handle_special_feature(code, false, 1, 1, 1, &word, &word));
  }
  // The codes below need a target; this makes sure that none was left installed by another test.
  ASSERT_EQ(kv::probe::special_feature_target(), nullptr);
  for (std::uint32_t code :
       {feature::kListDeviceDescriptions, feature::kLoadDeviceDescription, feature::kListCoreNames,
        feature::kCoreByName, feature::kReadRegister64, feature::kWriteRegister64, feature::kReadMemory64,
        feature::kWriteMemory64, feature::kReadVectorSlice, feature::kWriteVectorSlice}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(handle_special_feature(code, true, 0, 0, 0, text, &word));
  }
  // Covers both loops: a refused code must return before a request goes to the probe.
  EXPECT_TRUE(new_requests().empty());
  EXPECT_TRUE(kv::probe::is_probe_feature_code(feature::kLoopbackTest));
  // Belonging to the table does not depend on a target: this code counts as a probe feature
  // although the call above gave false.
  EXPECT_TRUE(kv::probe::is_probe_feature_code(feature::kWriteVectorSlice));
  EXPECT_FALSE(kv::probe::is_probe_feature_code(0x58004004u));
  EXPECT_FALSE(kv::probe::is_probe_feature_code(feature::kTraceStartStop - 1));
}

}  // namespace
}  // namespace probetest
