// VM and VC over the same 256 KiB of emulated flash, after one PM, in one
// run on the real clock: VM reads every byte back through the page buffer,
// VC lets the test algorithm compute each run's CRC-16 in the core, so only
// the command, its polls and its result cross the link. Prints the USB
// transactions and the time of each, and VM's rate against a plain back-end
// block read of the same flash over the same emulated link with the core
// halted; the core keeps pace with the real clock. A timing driver, not a
// test of the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "data_storage_exports.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/page_buffer.h"

namespace kvtest {
namespace {

using Seconds = std::chrono::duration<double>;
constexpr std::uint32_t kImageBytes = KVALGO_FLASH_SIZE;
// What VM reads with one block read: as many pages as the page buffer takes on.
constexpr std::uint32_t kVmChunk = kv::prog::algo::kPagesPerRead * kv::prog::algo::kDefaultPageSize;
// The block sizes the plain read is tried at: VM's own, and smaller and larger ones.
constexpr std::uint32_t kReadChunks[] = {0x400, kVmChunk, 0x10000};
constexpr std::size_t kVmChunkIndex = 1;
constexpr int kRounds = 10;
constexpr double kTargetRatio = 0.9;

double kb_per_s(std::uint32_t bytes, Seconds time) { return bytes / 1000.0 / time.count(); }

struct Measure {
  Seconds time{1e9};
  std::size_t transactions = 0;
};

class VerifyBench : public AlgorithmRig {
 protected:
  VerifyBench() : AlgorithmRig(real_time(algorithm_m4())) {}
  kv::MonotonicClock real;
  kv::ScopedClock use_real{real};

  void hand_over_image() {
    std::mt19937 random(91);
    prog_clear_object_info();
    for (std::uint32_t a = 0; a < kImageBytes; ++a)
      prog_add_byte_to_data_storage(a, static_cast<std::uint8_t>(random()));
    prog_done_adding_bytes_to_storage();
  }

  std::size_t transactions() { return probe.device().requests().size(); }

  // One more run of `work` into `best`: the fastest time, the transactions of the last run.
  template <typename Work>
  void measure(Measure& best, Work work) {
    const std::size_t before = transactions();
    const auto start = std::chrono::steady_clock::now();
    work();
    best.time = std::min<Seconds>(best.time, std::chrono::steady_clock::now() - start);
    best.transactions = transactions() - before;
  }

  void command(const std::string& line) {
    prog_clear_programming_error();
    ASSERT_EQ(execute(line), 0) << line << ::testing::PrintToString(sandbox.host.output());
  }

  // With the core halted: the link's own rate.
  void raw_block_read(std::uint32_t chunk) {
    ASSERT_TRUE(probe.core().write(0xE000EDF0, 4, 0xA05F0003));
    std::vector<std::uint8_t> bytes(chunk), failed(chunk);
    kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
    for (std::uint32_t done = 0; done < kImageBytes; done += chunk)
      ASSERT_TRUE(target.read_block(KVALGO_FLASH_BASE + done, chunk, 4, bytes.data(), failed.data()));
    ASSERT_TRUE(probe.core().write(0xE000EDF0, 4, 0xA05F0001));
  }
};

TEST_F(VerifyBench, VmAndVcAgainstARawBlockRead) {
  hand_over_image();
  command("CM " + kRunning + " 0");
  command("EM");
  command("PM");
  // The rounds take turns, so that the machine's load falls on every figure alike.
  Measure vm, vc, reads[std::size(kReadChunks)];
  for (int round = 0; round < kRounds; ++round) {
    measure(vm, [&] { command("VM"); });
    measure(vc, [&] { command("VC"); });
    for (std::size_t k = 0; k < std::size(kReadChunks); ++k)
      measure(reads[k], [&] { raw_block_read(kReadChunks[k]); });
  }
  std::printf("%u KiB of emulated flash, the fastest of %d runs each (transactions: USB requests)\n",
              kImageBytes / 1024, kRounds);
  std::printf("  VM                    %8.1f ms  %7zu transactions  %8.1f KB/s\n", vm.time.count() * 1e3,
              vm.transactions, kb_per_s(kImageBytes, vm.time));
  std::printf("  VC                    %8.1f ms  %7zu transactions\n", vc.time.count() * 1e3,
              vc.transactions);
  Measure fastest;
  for (std::size_t k = 0; k < std::size(kReadChunks); ++k) {
    std::printf("  block read, %5u B   %8.1f ms  %7zu transactions  %8.1f KB/s\n", kReadChunks[k],
                reads[k].time.count() * 1e3, reads[k].transactions, kb_per_s(kImageBytes, reads[k].time));
    if (reads[k].time < fastest.time) fastest = reads[k];
  }
  const double ratio = fastest.time.count() / vm.time.count();
  std::printf(
      "VM rate / fastest halted-core block-read rate %.3f (target at least %.1f); against the block read in "
      "VM's own %u-byte reads %.3f; the core at %.0f MHz of the real clock\n",
      ratio, kTargetRatio, kVmChunk, reads[kVmChunkIndex].time.count() / vm.time.count(),
      kvemu::cortex_m::kRealTimeMegahertz);
  EXPECT_GE(ratio, kTargetRatio);
}

}  // namespace
}  // namespace kvtest
