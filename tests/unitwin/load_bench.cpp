// A timing driver, run by hand: probe exchanges and time per KiB of an
// S-record load (its combiner sends one script per byte write) against
// PUT_DATA_BYTE_BLOCK of the same data, through the emulated USB probe
// after a contact (so the block commands are allowed).
//
//   build/tests/unitwin/unitwin_load_bench
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cable_fixture.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/image_loader.h"
#include "kv/unitwin/sync_and_reset.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kImageBytes = 8 * 1024;
constexpr std::uint32_t kAddress = 0x2000;

class LoadBench : public UsbCableTest {
 protected:
  void SetUp() override {
    probe.config().command_offset = 128;
    UsbCableTest::SetUp();
    RESET_CABLE();
  }
  void report(const char* what, std::size_t exchanges, Clock::duration elapsed) {
    const double kib = kImageBytes / 1024.0;
    const double us = std::chrono::duration<double, std::micro>(elapsed).count();
    std::printf("%-22s %8.1f exchanges/KiB %10.1f us/KiB\n", what, exchanges / kib, us / kib);
  }
};

TEST_F(LoadBench, SRecordLoadAgainstTheBlockWrite) {
  std::vector<std::uint8_t> data(kImageBytes);
  for (std::uint32_t i = 0; i < kImageBytes; ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 5);
  const std::string bin = support.write_file("image.bin", std::string(data.begin(), data.end()));
  const std::string srec = support.file("image.s19");
  const std::string command = "srec_cat '" + bin + "' -binary -offset " + std::to_string(kAddress) + " -o '" +
                              srec + "' -motorola -address-length=2";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(fast_block_capability());

  take_packets();
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(load_srec_file(srec, 0));
  report("load_srec_file", take_packets().size(), Clock::now() - start);

  start = Clock::now();
  PUT_DATA_BYTE_BLOCK(kAddress, kImageBytes, data.data());
  report("PUT_DATA_BYTE_BLOCK", take_packets().size(), Clock::now() - start);
}

}  // namespace
}  // namespace unitwintest
