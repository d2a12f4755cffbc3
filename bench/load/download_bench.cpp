// The download of a 1 MiB image of 256-byte records through the whole stack
// into the RAM of the emulated Cortex-M4, once as the object download does
// it (blocks of up to 4096 bytes, each read back) and once with one back-end
// block write per record, in the same run. Per MiB: back-end block writes,
// probe round trips (USB requests) and seconds.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/dbinfo/per_core.h"
#include "kv/load/object_download.h"
#include "kvemu/arm/write_monitor_bus.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace {

// Measures two ways of writing the same image into emulated RAM and prints their costs and ratio
// for each link. Each measurement gets a fresh Bench: open() must succeed first, since it creates
// the core, the bus and the stack that the rest uses. download() and per_record() then hand their
// work to measure(), which times it, checks the RAM and fills a Figures. An empty string means
// success throughout, so main() prints a pair of results only when both paths returned one.
constexpr std::uint32_t kRam = 0x20000000;
// Exactly 1 MiB, so the raw counts and seconds serve as the per-MiB figures with no division;
// another size would need scaling in measure().
constexpr std::uint32_t kImageBytes = 1024 * 1024;
constexpr std::uint32_t kRecordBytes = 256;

struct Link {
  const char* name;
  std::uint8_t protocol;
};

struct Figures {
  double block_writes = 0;
  double round_trips = 0;
  double seconds = 0;
};

// Rebuilt from the same formula at each call, so the source and the later check agree without
// sharing a buffer. The shifted term moves the pattern every 512 bytes: byte 1 is 13, byte 513 is
// 6669 + 1 cut to 8 bits, 14. A block written 512 bytes off is therefore noticed.
std::vector<std::uint8_t> image() {
  std::vector<std::uint8_t> bytes(kImageBytes);
  for (std::uint32_t i = 0; i < kImageBytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
  return bytes;
}

class Bench {
 public:
  // What went wrong, empty when the stack is ready.
  std::string open(const Link& link) {
    kvemu::cortex_m::CoreConfig config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    config.ram = {{kRam, kImageBytes}};
    config.instructions_per_access = 0;
    core_ = std::make_shared<kvemu::cortex_m::CortexMCore>(config);
    // The bus wraps the core and the stack gets both, so writes over the link pass the monitor,
    // while measure() reaches the same core directly.
    bus_ = std::make_shared<kvemu::arm::WriteMonitorBus>(core_);
    kv::testing::FullStackConfig stack_config;
    stack_config.protocol = link.protocol;
    stack_config.target.bus = bus_;
    stack_config.target.device = core_;
    stack_config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(config.type);
    if (const auto opened = stack_.open(std::move(stack_config)); !opened) return opened.message();
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
    // The || stops at the first failure: the debug module is enabled only after power-up has
    // succeeded.
    if (!kv::arm::request_debug_power_up() || !kv::arm::arm_enable_debug_module()) return "no debug access";
    return "";
  }

  // The object download of the image as records of 256 bytes.
  std::string download(Figures& figures) {
    const std::vector<std::uint8_t> bytes = image();
    // All 4096 records are stored before measure() starts the clock, so preparing them is not in
    // the figures.
    for (std::uint32_t at = 0; at < kImageBytes; at += kRecordBytes)
      if (!kv::dbinfo::PUT_OBJECT_RECORD(kRam + at, std::span(bytes).subspan(at, kRecordBytes)))
        return "no room for the records";
    return measure(
        figures, [] { return kv::load::download_object_data() == kv::load::DownloadOutcome::done; },
        [this] { return static_cast<double>(bus_->write_runs().size()); });
  }

  // The same records, one back-end block write each.
  std::string per_record(Figures& figures) {
    const std::vector<std::uint8_t> bytes = image();
    std::uint32_t writes = 0;
    return measure(
        figures,
        [&] {
          // Counts its own writes, 4096 for the whole image, instead of asking the bus. The error
          // flag is read once after the loop, so a failing write does not end it early.
          for (std::uint32_t at = 0; at < kImageBytes; at += kRecordBytes, ++writes)
            kv::arm::arm_put_data_byte_block(kRam + at, kRecordBytes, bytes.data() + at);
          return !kv::arm::memory_error_flag();
        },
        [&] { return static_cast<double>(writes); });
  }

 private:
  // Takes the write count as a callable because the number exists only after the run. The figures
  // stay untouched when the run or the check fails.
  template <typename Run, typename Writes>
  std::string measure(Figures& figures, Run run, Writes writes) {
    // Zeroed RAM keeps leftover data from passing the comparison below.
    core_->load(kRam, std::vector<std::uint8_t>(kImageBytes, 0));
    bus_->clear_write_runs();
    // Opening the stack may already have made requests, so only the difference counts.
    const std::size_t requests_before = stack_.request_count();
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return "the download failed";
    // The clock stops before the check, which reads the core directly and adds neither time nor
    // round trips.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::vector<std::uint8_t> back(kImageBytes);
    core_->peek(kRam, back);
    if (back != image()) return "the RAM does not hold the image";
    figures.block_writes = writes();
    figures.round_trips = static_cast<double>(stack_.request_count() - requests_before);
    figures.seconds = elapsed.count();
    return "";
  }

  kv::testing::FullStackTarget stack_;
  std::shared_ptr<kvemu::cortex_m::CortexMCore> core_;
  std::shared_ptr<kvemu::arm::WriteMonitorBus> bus_;
};

void print(const char* link, const char* path, const Figures& f) {
  std::printf("%-5s %-38s %7.0f block writes/MiB %8.0f round trips/MiB %7.3f s/MiB\n", link, path,
              f.block_writes, f.round_trips, f.seconds);
}

}  // namespace

int main() {
  const Link links[] = {{"swd", kv::arm::kDapProtocolSwd}, {"jtag", kv::arm::kDapProtocolJtag}};
  int failures = 0;
  for (const Link& link : links) {
    Figures blocks;
    Figures records;
    std::string failure;
    {
      Bench bench;
      failure = bench.open(link);
      if (failure.empty()) failure = bench.download(blocks);
    }
    // The braces end the first Bench before the second opens. A failure on the first path skips
    // this one, and the link counts as one failure.
    if (failure.empty()) {
      Bench bench;
      failure = bench.open(link);
      if (failure.empty()) failure = bench.per_record(records);
    }
    if (!failure.empty()) {
      std::printf("%-5s FAILED: %s\n", link.name, failure.c_str());
      ++failures;
      continue;
    }
    print(link.name, "object download (blocks, read back)", blocks);
    print(link.name, "one block write per record", records);
    std::printf("%-5s round trips %.2f, time %.2f of one write per record\n", link.name,
                blocks.round_trips / records.round_trips, blocks.seconds / records.seconds);
  }
  return failures == 0 ? 0 : 1;
}
