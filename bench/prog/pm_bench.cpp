// PM through the whole stack (the exports, the pipeline, the mailboxes, the
// test algorithm in Unicorn, the flash controller model) against a plain
// back-end block write of as many bytes into the emulated RAM over the same
// emulated link, in one run, on the real clock. A timing driver, not a test
// of the suite: it prints KB/s for the two-buffer, one-buffer and classic
// algorithms and their ratio to the block write.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "algorithm_memory.h"
#include "algorithm_rig.h"
#include "data_storage_exports.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/object_image.h"
#include "kv/prog/programming_results.h"
#include "kv/transport/usb_probe_io.h"

namespace kvtest {
namespace {

using Seconds = std::chrono::duration<double>;
constexpr std::uint32_t kImageBytes = KVALGO_FLASH_SIZE;
constexpr std::uint32_t kRamWindow = 0x20008000;
constexpr std::uint32_t kRamChunk = 0x6000;

double kb_per_s(std::uint32_t bytes, Seconds time) { return bytes / 1000.0 / time.count(); }

class PmBench : public AlgorithmRig {
 protected:
  kv::MonotonicClock real;
  kv::ScopedClock use_real{real};

  void hand_over_image() {
    std::mt19937 random(54);
    prog_clear_object_info();
    for (std::uint32_t a = 0; a < kImageBytes; ++a)
      prog_add_byte_to_data_storage(a, static_cast<std::uint8_t>(random()));
    prog_done_adding_bytes_to_storage();
  }

  Seconds timed(const std::string& line) {
    prog_clear_programming_error();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(execute(line), 0) << line << ::testing::PrintToString(sandbox.host.output());
    return std::chrono::steady_clock::now() - start;
  }

  Seconds block_writes() {
    std::vector<std::uint8_t> bytes(kRamChunk, 0xA5);
    kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t done = 0; done < kImageBytes; done += kRamChunk)
      target.write_block(kRamWindow, std::min(kRamChunk, kImageBytes - done), bytes.data());
    return std::chrono::steady_clock::now() - start;
  }
};

TEST_F(PmBench, ProgrammingRateAgainstAPlainBlockWrite) {
  hand_over_image();
  struct Kind {
    const char* name;
    std::string file;
  };
  const Kind kinds[] = {{"two buffers", kRunning}, {"one buffer", kRunningOneBuffer}, {"classic", kClassic}};
  std::printf("PM of %u KiB, the fastest of three runs each\n", kImageBytes / 1024);
  for (const Kind& kind : kinds) {
    Seconds best{1e9};
    Seconds write{1e9};
    for (int round = 0; round < 3; ++round) {
      timed("CM " + kind.file + " 0");
      timed("EM");
      best = std::min(best, timed("PM"));
      // The peer on the same link with the algorithm loaded as it is.
      write = std::min(write, block_writes());
    }
    std::printf("  %-12s PM %8.1f KB/s   block write %8.1f KB/s   ratio %.2f\n", kind.name,
                kb_per_s(kImageBytes, best), kb_per_s(kImageBytes, write), write.count() / best.count());
  }
  const bool paced =
      kv::probe::probe_transport_kind() == kv::transport::TransportKind::usb_probe &&
      kv::transport::usb_probe_driver() == kv::transport::usbtethra_type_type::Usbtethra_PIRREL;
  std::printf("pacing: %s for this probe (it acts on USB probes of the PIRREL driver only)\n",
              paced ? "on" : "off");
}

}  // namespace
}  // namespace kvtest
