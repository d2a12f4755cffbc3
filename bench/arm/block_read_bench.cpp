// A 64 KiB block read through the whole stack (arm_get_data_block, the
// Cortex-M memory routines, the shift queue or the probe's block commands,
// the probe byte protocol, the stand-in libusb, the emulated USB probe, its
// shift engine, the SW-DP or JTAG-DP, the MEM-AP and the modelled core's RAM)
// set against the raw link: the same USB transfers played straight into a
// fresh emulated probe through the stand-in libusb. Their ratio is the share
// of the time the emulated link itself takes; the rest is the client's work.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/testing/temp_dir.h"
#include "kv/transport/constdat.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "raw_usb_replay.h"

namespace {

using Clock = std::chrono::steady_clock;
using Transfers = std::vector<kvemu::FramedUsbDevice::Transfer>;

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kBlock = 64 * 1024;
constexpr int kRounds = 16;

struct Link {
  const char* name;
  std::uint8_t protocol;
  bool daisy_chain_setting;  // forces JTAG blocks through the queue
  bool expects_probe_blocks;
};

// The fastest round of each side and the stack's round trips.
struct Figures {
  double stack = 0;
  double raw = 0;
  double round_trips_per_kib = 0;
};

std::vector<std::uint8_t> pattern() {
  std::vector<std::uint8_t> bytes(kBlock);
  for (std::uint32_t i = 0; i < kBlock; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

// A core whose own work stays out of the figures, its RAM holding the pattern.
kv::testing::FullStackConfig target_config(const Link& link) {
  kvemu::cortex_m::CoreConfig core_config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  core_config.ram = {{kRam, kBlock}};
  core_config.instructions_per_access = 0;
  auto core = std::make_shared<kvemu::cortex_m::CortexMCore>(core_config);
  core->load(kRam, pattern());
  kv::testing::FullStackConfig config;
  config.protocol = link.protocol;
  config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
  config.target.bus = core;
  config.target.device = core;
  return config;
}

// Where a read puts the block and its error flags, made before the clock runs.
struct Buffers {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kBlock);
  std::vector<std::uint8_t> flags = std::vector<std::uint8_t>(kBlock);
};

bool read_block(Buffers& buffers) {
  return kv::arm::arm_get_data_block(kRam, kBlock, 4, buffers.bytes.data(), buffers.flags.data());
}

// What went wrong with the read, empty when nothing did.
std::string check_block(bool read, const Buffers& buffers, const std::vector<std::uint8_t>& expected) {
  if (!read) return "the block read failed";
  return buffers.bytes == expected ? "" : "the block read brought other bytes";
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void keep_fastest(double& fastest, double elapsed, int round) {
  if (round == 0 || elapsed < fastest) fastest = elapsed;
}

// Each round reads the block through the stack, then plays the round's USB
// transfers on the raw link at once, so that both see the machine alike.
// What went wrong, empty when `figures` are filled in.
std::string measure(const Link& link, Figures& figures) {
  kv::testing::FullStackTarget stack;
  if (const auto opened = stack.open(target_config(link)); !opened) return opened.message();
  if (link.daisy_chain_setting) {
    stack.host().set_setting("STARTUP", "user_specified_daisy_chain", "1");
    stack.host().set_setting("STARTUP", "jtag_numbits_pre_ir", "0");
    stack.host().set_setting("STARTUP", "jtag_tap_num", "0");
    kv::transport::load_daisy_chain_settings();
    if (!kv::arm::is_jtag_daisy_chain()) return "the daisy-chain setting was not taken";
  }
  kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
  if (!kv::arm::request_debug_power_up()) return "no debug power";
  if (!kv::arm::arm_enable_debug_module()) return "no debug enable";
  const std::vector<std::uint8_t> expected = pattern();
  Buffers buffers;
  // A warm-up that also checks the data.
  if (std::string failure = check_block(read_block(buffers), buffers, expected); !failure.empty())
    return failure;

  kv::testing::TempDir folder;
  kv::testing::EmulatedProbe replica(target_config(link));
  kvbench::RawUsbReplay replay(folder.path(), replica.device);
  const Transfers& transfers = stack.device().transfers();
  std::size_t played = transfers.size();
  if (std::string failure = replay.open(); !failure.empty()) return failure;
  if (std::string failure = replay.play(transfers, 0, played); !failure.empty()) return failure;
  if (std::string failure = replay.check(transfers, 0, played); !failure.empty()) return failure;

  const std::size_t blocks_before = stack.target().block_commands().transfers().size();
  const std::size_t requests_before = stack.request_count();
  for (int round = 0; round < kRounds; ++round) {
    Clock::time_point start = Clock::now();
    const bool read = read_block(buffers);
    keep_fastest(figures.stack, seconds_since(start), round);
    if (std::string failure = check_block(read, buffers, expected); !failure.empty()) return failure;
    const std::size_t end = transfers.size();
    start = Clock::now();
    const std::string failure = replay.play(transfers, played, end);
    keep_fastest(figures.raw, seconds_since(start), round);
    if (!failure.empty()) return failure;
    if (std::string differs = replay.check(transfers, played, end); !differs.empty()) return differs;
    played = end;
  }
  const bool used_probe_blocks = stack.target().block_commands().transfers().size() > blocks_before;
  if (used_probe_blocks != link.expects_probe_blocks)
    return used_probe_blocks ? "the probe block commands were used"
                             : "the probe block commands were not used";
  const double kib = static_cast<double>(kRounds) * kBlock / 1024.0;
  figures.round_trips_per_kib = static_cast<double>(stack.request_count() - requests_before) / kib;
  return "";
}

}  // namespace

// Without arguments every link; otherwise the links named.
int main(int argc, char** argv) {
  const Link links[] = {
      {"swd", kv::arm::kDapProtocolSwd, false, false},
      {"jtag-block", kv::arm::kDapProtocolJtag, false, true},
      {"jtag-queue", kv::arm::kDapProtocolJtag, true, false},
  };
  std::vector<std::string> summary;
  int failures = 0;
  for (const Link& link : links) {
    bool chosen = argc == 1;
    for (int k = 1; k < argc; ++k) chosen = chosen || std::string(argv[k]) == link.name;
    if (!chosen) continue;
    Figures figures;
    if (const std::string failure = measure(link, figures); !failure.empty()) {
      std::printf("%-10s FAILED: %s\n", link.name, failure.c_str());
      summary.push_back(std::string(link.name) + " FAILED");
      ++failures;
      continue;
    }
    std::printf("%-10s stack %8.3f ms (%6.2f MB/s)  raw %8.3f ms (%6.2f MB/s)  per 64 KiB, fastest of %d\n",
                link.name, figures.stack * 1e3, kBlock / figures.stack / 1e6, figures.raw * 1e3,
                kBlock / figures.raw / 1e6, kRounds);
    char line[128];
    std::snprintf(line, sizeof line, "%s stack/raw %.2f round-trips/KiB %.2f", link.name,
                  figures.raw / figures.stack, figures.round_trips_per_kib);
    summary.push_back(line);
  }
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  return failures == 0 ? 0 : 1;
}
