// A 64 KiB block read through the whole stack: arm_get_data_block, the
// Cortex-M memory routines, the shift queue or the probe's block commands,
// the probe byte protocol, the stand-in libusb, the emulated USB probe, its
// shift engine, the SW-DP or JTAG-DP, the MEM-AP and the modelled core's RAM.
// One line per link: bytes per second and USB requests per KiB.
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
#include "kv/arm/shift_queue.h"
#include "kv/transport/constdat.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kBlock = 64 * 1024;
constexpr int kRounds = 8;

struct Link {
  const char* name;
  std::uint8_t protocol;
  bool daisy_chain_setting;  // forces JTAG blocks through the queue
  bool expects_probe_blocks;
};

struct Figures {
  double bytes_per_second = 0;
  double requests_per_kib = 0;
};

std::vector<std::uint8_t> pattern() {
  std::vector<std::uint8_t> bytes(kBlock);
  for (std::uint32_t i = 0; i < kBlock; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

// One read of the whole block; what went wrong, empty when nothing did.
std::string read_block(const std::vector<std::uint8_t>& expected) {
  std::vector<std::uint8_t> bytes(kBlock);
  std::vector<std::uint8_t> flags(kBlock);
  if (!kv::arm::arm_get_data_block(kRam, kBlock, 4, bytes.data(), flags.data()))
    return "the block read failed";
  return bytes == expected ? "" : "the block read brought other bytes";
}

// What went wrong, empty when the figures are filled in.
std::string measure(const Link& link, Figures& figures) {
  kvemu::cortex_m::CoreConfig core_config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  core_config.ram = {{kRam, kBlock}};
  core_config.instructions_per_access = 0;  // the core's own work stays out of the figure
  auto core = std::make_shared<kvemu::cortex_m::CortexMCore>(core_config);
  const std::vector<std::uint8_t> expected = pattern();
  core->load(kRam, expected);

  kv::testing::FullStackTarget stack;
  kv::testing::FullStackConfig config;
  config.protocol = link.protocol;
  config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
  config.target.bus = core;
  config.target.device = core;
  if (const auto opened = stack.open(std::move(config)); !opened) return opened.message();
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
  // A warm-up that also checks the data.
  if (std::string failure = read_block(expected); !failure.empty()) return failure;

  const std::size_t blocks_before = stack.target().block_commands().transfers().size();
  const std::size_t requests_before = stack.request_count();
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    if (std::string failure = read_block(expected); !failure.empty()) return failure;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const bool used_probe_blocks = stack.target().block_commands().transfers().size() > blocks_before;
  if (used_probe_blocks != link.expects_probe_blocks) {
    return used_probe_blocks ? "the probe block commands were used"
                             : "the probe block commands were not used";
  }
  const double kib = static_cast<double>(kRounds) * kBlock / 1024.0;
  figures.bytes_per_second = static_cast<double>(kRounds) * kBlock / elapsed.count();
  figures.requests_per_kib = static_cast<double>(stack.request_count() - requests_before) / kib;
  return "";
}

}  // namespace

int main() {
  const Link links[] = {
      {"swd (queue)", kv::arm::kDapProtocolSwd, false, false},
      {"jtag (probe block commands)", kv::arm::kDapProtocolJtag, false, true},
      {"jtag (queue, daisy-chain setting)", kv::arm::kDapProtocolJtag, true, false},
  };
  int failures = 0;
  for (const Link& link : links) {
    Figures figures;
    if (const std::string failure = measure(link, figures); !failure.empty()) {
      std::printf("%-34s FAILED: %s\n", link.name, failure.c_str());
      ++failures;
      continue;
    }
    std::printf("%-34s %12.0f bytes/s %8.2f USB requests/KiB\n", link.name, figures.bytes_per_second,
                figures.requests_per_kib);
  }
  return failures == 0 ? 0 : 1;
}
