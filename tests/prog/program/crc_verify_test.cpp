// VM and VC on the emulated M4 after PM with the test algorithms: VC runs
// the library's CRC routine in the core for the classic algorithm (up to a
// BKPT), the running one answers command 50 with the flash controller's
// checksum, and VC compares each run's CRC with the host's; the verified runs reach the host through the
// feature export.
#include <gtest/gtest.h>

#include <random>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/program/crc16.h"

extern "C" {
void prog_clear_object_info();
void prog_add_byte_to_data_storage(std::uint32_t address, std::uint8_t value);
void prog_done_adding_bytes_to_storage();
}
extern "C" prog_special_features_fn prog_special_features;

namespace kvtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ImageRun {
  std::uint32_t address;
  Bytes bytes;
};

class CrcVerify : public PacedAlgorithmRig {
 protected:
  void hand_over(const std::vector<ImageRun>& runs) {
    prog_clear_object_info();
    for (const ImageRun& run : runs)
      for (std::size_t i = 0; i < run.bytes.size(); ++i)
        prog_add_byte_to_data_storage(run.address + static_cast<std::uint32_t>(i), run.bytes[i]);
    prog_done_adding_bytes_to_storage();
  }

  std::int32_t run(const std::string& line) {
    prog_clear_programming_error();
    return execute(line);
  }

  // The flash starts erased; a test programs it once.
  void program(const std::string& algorithm) {
    ASSERT_EQ(run("CM " + algorithm + " 0"), 0) << ::testing::PrintToString(sandbox.host.output());
    ASSERT_EQ(run("PM"), 0) << ::testing::PrintToString(sandbox.host.output());
    sandbox.host.clear_output();
  }

  Bytes ram(std::uint32_t address, std::size_t count) {
    Bytes bytes(count);
    EXPECT_TRUE(probe.core().peek(address, bytes));
    return bytes;
  }

  static Bytes random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }

  static std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
  }

  // Under 1 KiB in all, so that PM spreads no pauses over its blocks.
  const std::vector<ImageRun> runs = {{0x2000, Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
                                      {0x3000, Bytes(16, 0xFF)},
                                      {0x8000, random_bytes(0x3C0, 55)}};
};

TEST_F(CrcVerify, VcChecksEachRunInTheCoreWithBothKindsOfAlgorithm) {
  hand_over(runs);
  Bytes all;
  for (const ImageRun& r : runs) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
  const std::uint16_t cumulative = kv::prog::program::crc16(all);
  program(kClassic);
  for (const std::string& algorithm : {kClassic, kRunning}) {
    SCOPED_TRACE(algorithm);
    ASSERT_EQ(run("CM " + algorithm + " 0"), 0);
    ASSERT_EQ(run("VC"), 0) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_TRUE(shown("Verifying object file CRC-16 to device ranges ... "));
    EXPECT_TRUE(shown("   block 00002000-00002008 ... "));
    EXPECT_TRUE(shown("   block 00003000-0000300F ... "));
    EXPECT_TRUE(shown("   block 00008000-000083BF ... "));
    EXPECT_TRUE(shown("   Checksum Verification Successful. (Cumulative CRC-16=$" + hex4(cumulative) + ")"));

    const prog_verified_ranges* verified = nullptr;
    ASSERT_EQ(prog_special_features(KV_PROG_FEATURE_VERIFIED_CRC_RANGES, 0, &verified), 1);
    ASSERT_EQ(verified->count, 3u);
    EXPECT_EQ(verified->ranges[0].start, 0x2000u);
    EXPECT_EQ(verified->ranges[0].end, 0x2008u);
    EXPECT_EQ(verified->ranges[2].start, 0x8000u);
    EXPECT_EQ(verified->ranges[2].end, 0x83BFu);
  }
}

// The module ends with the flash at 0x3FFFF: the four bytes past it are no
// part of any run, so no CRC reaches past the flash.
TEST_F(CrcVerify, VcChecksTheBytesUpToTheModulesLastAndNoneBeyond) {
  hand_over({{0x3FFF0, random_bytes(0x14, 56)}});
  program(kRunning);
  for (const std::string& algorithm : {kClassic, kRunning}) {
    SCOPED_TRACE(algorithm);
    ASSERT_EQ(run("CM " + algorithm + " 0"), 0);
    ASSERT_EQ(run("VC"), 0) << ::testing::PrintToString(sandbox.host.output());
    EXPECT_TRUE(shown("   block 0003FFF0-0003FFFF ... "));
    const prog_verified_ranges* verified = nullptr;
    ASSERT_EQ(prog_special_features(KV_PROG_FEATURE_VERIFIED_CRC_RANGES, 0, &verified), 1);
    ASSERT_EQ(verified->count, 1u);
    EXPECT_EQ(verified->ranges[0].end, 0x3FFFFu);
  }
}

// The running algorithms answer command 50 with the controller's checksum,
// so the routine's running variant is run here as an algorithm would call
// it: count in r7, back through lr (to a BKPT).
TEST_F(CrcVerify, TheRoutinesRunningVariantCountsInR7AndReturnsThroughLr) {
  ASSERT_EQ(run("CM " + kClassic + " 0"), 0);
  kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
  const auto routine = kv::prog::program::crc_routine_image(true);
  constexpr std::uint32_t kRoutine = KVALGO_CLASSIC_BUFFER, kReturn = kRoutine + 0x300, kData = kRoutine + 0x400;
  const std::uint8_t bkpt[] = {0x00, 0xBE};
  const std::string digits = "123456789";
  target.write_block(kRoutine, static_cast<std::uint32_t>(routine.size()), routine.data());
  target.write_block(kReturn, sizeof bkpt, bkpt);
  target.write_block(kData, static_cast<std::uint32_t>(digits.size()),
                     reinterpret_cast<const std::uint8_t*>(digits.data()));
  target.write_register(0, 0);
  target.write_register(4, kData);
  target.write_register(5, 1);  // the classic variant's count: one byte would give 0x0031
  target.write_register(7, static_cast<std::uint32_t>(digits.size()));
  target.write_register(14, kReturn | 1);
  target.run_from(kRoutine);
  ASSERT_TRUE(target.wait_for_halt(2000));
  EXPECT_EQ(target.read_register(0), 0xBEEFu);
  EXPECT_EQ(target.read_register(15), kReturn);
  EXPECT_EQ(target.read_register(7), 0u);
}

TEST_F(CrcVerify, ADeviceByteThatDiffersFailsVmAndVc) {
  hand_over(runs);
  program(kRunning);
  ASSERT_EQ(run("VM"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_TRUE(shown("Verified."));
  // One bit cleared, as the flash itself can do it.
  const std::uint8_t original = runs[2].bytes[0x123];
  const auto changed = static_cast<std::uint8_t>(original & (original - 1));
  ASSERT_NE(changed, original);
  ASSERT_EQ(run("PB 8123 " + hex4(changed).substr(2)), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(run("VM"), 3);
  EXPECT_TRUE(shown("Verify error at address $00008123."));
  sandbox.host.clear_output();
  EXPECT_EQ(run("VC"), 51);
  Bytes device = runs[2].bytes;
  device[0x123] = changed;
  EXPECT_TRUE(shown("Calculated CRC-16 does not match block. (File = $" +
                    hex4(kv::prog::program::crc16(runs[2].bytes)) + ", Device = $" +
                    hex4(kv::prog::program::crc16(device)) + ")"))
      << ::testing::PrintToString(sandbox.host.output());
  const prog_verified_ranges* verified = nullptr;
  ASSERT_EQ(prog_special_features(KV_PROG_FEATURE_VERIFIED_CRC_RANGES, 0, &verified), 1);
  EXPECT_EQ(verified->count, 2u) << "the runs before the failing one";
}

// A byte in a VERIFY_KEEPOUT= range may differ: VM passes over it and VC's
// runs end before it and start after it.
TEST_F(CrcVerify, AKeptOutByteThatDiffersFailsNeitherVmNorVc) {
  hand_over(runs);
  program(kRunning);
  ASSERT_EQ(run("PB 8123 00"), 0) << ::testing::PrintToString(sandbox.host.output());
  ASSERT_NE(runs[2].bytes[0x123], 0x00);
  kv::prog::algo::LoadedAlgorithm& algorithm = kv::prog::algo::loaded_algorithm();
  const std::uint32_t offset = 0x8123 - algorithm.module.base_address;
  algorithm.options.verify_keepout_ranges = {{offset, offset}};
  EXPECT_EQ(run("VM"), 0) << ::testing::PrintToString(sandbox.host.output());
  sandbox.host.clear_output();
  ASSERT_EQ(run("VC"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_TRUE(shown("   block 00008000-00008122 ... "));
  EXPECT_TRUE(shown("   block 00008124-000083BF ... "));
}

TEST_F(CrcVerify, ARoutineOverTheClassicAlgorithmIsTakenAwayAfterwards) {
  hand_over(runs);
  program(kClassic);
  kv::prog::algo::module_record& m = kv::prog::algo::loaded_algorithm().module;
  m.buffer_size = 0x200;
  const Bytes algorithm = ram(m.algorithm_address, kv::prog::program::kCrcRoutineBytes);
  const Bytes buffer = ram(m.buffer_address, kv::prog::program::kCrcRoutineBytes);
  ASSERT_EQ(run("VC"), 0) << ::testing::PrintToString(sandbox.host.output());
  EXPECT_EQ(ram(m.algorithm_address, kv::prog::program::kCrcRoutineBytes), algorithm);
  EXPECT_EQ(ram(m.buffer_address, kv::prog::program::kCrcRoutineBytes), buffer) << "the buffer was not used";
  ASSERT_EQ(run("PB 8000 00"), 0) << "the algorithm still programs";

  ASSERT_EQ(run("CM " + kRunning + " 0"), 0);
  kv::prog::algo::loaded_algorithm().module.buffer_size = 0x200;
  EXPECT_EQ(run("VC"), 60) << "a running algorithm's code cannot make room";
}

TEST_F(CrcVerify, VcWithoutDataInTheModule) {
  hand_over({{0x00100000, Bytes(4, 0)}});
  ASSERT_EQ(run("CM " + kClassic + " 0"), 0);
  EXPECT_EQ(run("VC"), 50);
  EXPECT_TRUE(shown("Error - no valid data in range of module."));
}

}  // namespace
}  // namespace kvtest
