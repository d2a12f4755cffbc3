// PM through the whole stack (the exports, the pipeline, the mailboxes, the
// test algorithm in Unicorn, the flash controller model) against a plain
// back-end block write of as many bytes into the emulated RAM over the same
// emulated link with the core halted, in one run, on the real clock (the
// core keeps pace with it). A timing driver, not a test of the suite: it
// prints KB/s and probe round trips per KiB for the two-buffer, one-buffer
// and classic algorithms and their ratios to the block write.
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

constexpr std::uint32_t kDebugHaltingStatus = 0xE000EDF0;
constexpr std::uint32_t kHaltRequest = 0xA05F0003;

// The tests' trace of debugger writes into the algorithm's buffers is no part of the link.
kvemu::cortex_m::CoreConfig untraced(kvemu::cortex_m::CoreConfig core) {
  core.flash_controller->traced_debugger_writes.clear();
  return core;
}

double kb_per_s(std::uint32_t bytes, Seconds time) { return bytes / 1000.0 / time.count(); }

struct Measure {
  Seconds time{1e9};
  std::size_t round_trips = 0;
};
Measure faster(const Measure& a, const Measure& b) { return a.time <= b.time ? a : b; }

class PmBench : public AlgorithmRig {
 protected:
  PmBench() : AlgorithmRig(real_time(untraced(algorithm_m4()))) {}
  kv::MonotonicClock real;
  kv::ScopedClock use_real{real};

  void hand_over_image() {
    std::mt19937 random(54);
    prog_clear_object_info();
    for (std::uint32_t a = 0; a < kImageBytes; ++a)
      prog_add_byte_to_data_storage(a, static_cast<std::uint8_t>(random()));
    prog_done_adding_bytes_to_storage();
  }

  std::size_t round_trips() { return probe.device().requests().size(); }

  Measure timed(const std::string& line) {
    prog_clear_programming_error();
    const std::size_t before = round_trips();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(execute(line), 0) << line << ::testing::PrintToString(sandbox.host.output());
    return {std::chrono::steady_clock::now() - start, round_trips() - before};
  }

  // The same bytes into RAM with the core halted: the link's own rate.
  Measure halted_block_writes() {
    EXPECT_TRUE(probe.core().write(kDebugHaltingStatus, 4, kHaltRequest));
    std::vector<std::uint8_t> bytes(kRamChunk, 0xA5);
    kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
    const std::size_t before = round_trips();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t done = 0; done < kImageBytes; done += kRamChunk)
      target.write_block(kRamWindow, std::min(kRamChunk, kImageBytes - done), bytes.data());
    return {std::chrono::steady_clock::now() - start, round_trips() - before};
  }
};

TEST_F(PmBench, ProgrammingRateAgainstAHaltedCoresBlockWrite) {
  hand_over_image();
  struct Kind {
    const char* name;
    std::string file;
  };
  const Kind kinds[] = {{"two buffers", kRunning}, {"one buffer", kRunningOneBuffer}, {"classic", kClassic}};
  std::printf("PM of %u KiB, the fastest of three runs each; the core at %.0f MHz of the real clock\n",
              kImageBytes / 1024, kvemu::cortex_m::kRealTimeMegahertz);
  for (const Kind& kind : kinds) {
    Measure pm, write;
    for (int round = 0; round < 3; ++round) {
      timed("CM " + kind.file + " 0");
      timed("EM");
      pm = faster(pm, timed("PM"));
      write = faster(write, halted_block_writes());
    }
    const double kib = kImageBytes / 1024.0;
    std::printf(
        "  %-12s PM %8.1f KB/s %6.1f round trips/KiB   halted block write %8.1f KB/s %6.1f round "
        "trips/KiB\n",
        kind.name, kb_per_s(kImageBytes, pm.time), pm.round_trips / kib, kb_per_s(kImageBytes, write.time),
        write.round_trips / kib);
    std::printf("  %-12s rate ratio %.3f (target at least 0.5)   round-trip ratio %.2f (target at most 2)\n",
                "", write.time.count() / pm.time.count(),
                static_cast<double>(pm.round_trips) / static_cast<double>(write.round_trips));
  }
  const bool paced =
      kv::probe::probe_transport_kind() == kv::transport::TransportKind::usb_probe &&
      kv::transport::usb_probe_driver() == kv::transport::usbtethra_type_type::Usbtethra_PIRREL;
  std::printf("pacing: %s for this probe (it acts on USB probes of the PIRREL driver only)\n",
              paced ? "on" : "off");
}

}  // namespace
}  // namespace kvtest
