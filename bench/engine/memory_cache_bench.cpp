// getmem_prim over 64 KiB of the emulated Cortex-M4's RAM through the whole
// stack, as a memory dump reads it (byte after byte), as the disassembler
// reads it (halfwords through cached_read_word), with a stride of 68 bytes
// and at random addresses; at line sizes 64, 256 and 4096 and with the cache
// off, in the same run. Per KiB: the debugger's bus reads, probe round trips
// and ns per byte; then ns per byte on hits, and the ratios against the
// cache-off run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/memory_cache_flags.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kArea = 64 * 1024;
// The area in KiB, 64, which divides the counts into figures per KiB.
constexpr double kKiB = kArea / 1024.0;

// Counts what the MEM-AP reads from the core.
class CountingBus final : public kvemu::arm::DebugBus {
 public:
  explicit CountingBus(std::shared_ptr<kvemu::cortex_m::CortexMCore> core) : core_(std::move(core)) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    // Adds 1 for addresses below 0xE0000000 and 0 above, so accesses to the core's debug and
    // system registers are passed on without being counted as memory reads.
    reads += address < 0xE0000000;
    return core_->read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    return core_->write(address, size, value);
  }
  // Only ever grows; a measurement takes the difference between two readings.
  std::size_t reads = 0;

 private:
  std::shared_ptr<kvemu::cortex_m::CortexMCore> core_;
};

// Offsets are relative to kRam and are read in the order listed. With halfwords set, each one
// stands for two bytes.
struct Pattern {
  const char* name;
  std::vector<std::uint32_t> offsets;
  bool halfwords;
};

std::vector<Pattern> patterns() {
  std::vector<Pattern> p = {
      {"sequential", {}, false}, {"disassembler", {}, true}, {"stride 68", {}, false}, {"random", {}, false}};
  for (std::uint32_t a = 0; a < kArea; ++a) p[0].offsets.push_back(a);
  for (std::uint32_t a = 0; a < kArea; a += 2) p[1].offsets.push_back(a);
  // A step of 68 is longer than a 64-byte line, so consecutive reads never share one at that size.
  // The 68 starting points together visit each byte of the area exactly once, which keeps the
  // volume equal to the sequential pattern.
  for (std::uint32_t start = 0; start < 68; ++start)
    for (std::uint32_t a = start; a < kArea; a += 68) p[2].offsets.push_back(a);
  std::mt19937 random(64);
  // Draws with repetition: some bytes are read more than once and others not at all, but the
  // number of reads is still 65536.
  for (std::uint32_t n = 0; n < kArea; ++n) p[3].offsets.push_back(random() % kArea);
  return p;
}

struct Figures {
  double bus_reads = 0;
  double round_trips = 0;
  double ns_per_byte = 0;
};

class Bench {
 public:
  // Returns an empty string on success and otherwise the reason. It must succeed before the other
  // methods are called, because they need the bus and the open stack.
  std::string open() {
    kvemu::cortex_m::CoreConfig config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    config.instructions_per_access = 0;
    core_ = std::make_shared<kvemu::cortex_m::CortexMCore>(config);
    bus_ = std::make_shared<CountingBus>(core_);
    kv::testing::FullStackConfig stack_config;
    // The counting bus stands between the access port and the core. The stack shares it with this
    // object, so run can read the counter while the stack drives the bus.
    stack_config.target.bus = bus_;
    stack_config.target.device = core_;
    stack_config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(config.type);
    if (const auto opened = stack_.open(std::move(stack_config)); !opened) return opened.message();
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
    if (!kv::arm::request_debug_power_up() || !kv::arm::arm_enable_debug_module()) return "no debug access";
    std::vector<std::uint8_t> bytes(kArea);
    // The added page number keeps 256-byte pages from being equal: byte 0 holds 0, and byte 256
    // holds 1, the low byte of 1792 + 1.
    for (std::uint32_t i = 0; i < kArea; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    // Fills the RAM straight through the core, so the set-up causes no debugger traffic.
    core_->load(kRam, bytes);
    return "";
  }

  // line_size 0: the cache off.
  Figures run(const Pattern& pattern, std::uint32_t line_size) {
    kv::engine::set_cache_enabled_flag(line_size != 0);
    if (line_size != 0) kv::engine::set_cache_line_size(line_size);
    // Both counters are read after the cache is configured, so whatever the configuration costs
    // stays out of the figures.
    const std::size_t reads = bus_->reads;
    const std::size_t trips = stack_.request_count();
    const auto start = std::chrono::steady_clock::now();
    read_all(pattern);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    // Dividing by the fixed 64 KiB fits every pattern because each reads 65536 bytes in all, as
    // single bytes or as 32768 halfwords. The time is divided by the bytes and not by the calls,
    // so halfword reads compare fairly.
    return {static_cast<double>(bus_->reads - reads) / kKiB,
            static_cast<double>(stack_.request_count() - trips) / kKiB,
            elapsed.count() / static_cast<double>(bytes_read(pattern))};
  }

  // Bytes that are all in the 16 lines already filled, read over and over.
  double ns_per_byte_on_hits(std::uint32_t line_size) {
    kv::engine::set_cache_enabled_flag(true);
    kv::engine::set_cache_line_size(line_size);
    // Sixteen lines cover 1024 bytes at line size 64 and exactly the whole 64 KiB at 4096; the
    // limit keeps larger sizes inside the area.
    const std::uint32_t held = std::min(16 * line_size, kArea);
    // One read in each line brings it in before the clock starts.
    for (std::uint32_t a = 0; a < held; a += line_size) kv::engine::getmem_prim(kRam + a);
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t sum = 0;
    // Makes 1048576 reads whatever the line size, going round the held bytes 1024 times at line
    // size 64 and 16 times at 4096.
    for (std::uint32_t n = 0; n < 16 * kArea; ++n) sum += kv::engine::getmem_prim(kRam + n % held);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    checksum_ += sum;
    return elapsed.count() / (16.0 * kArea);
  }

 private:
  void read_all(const Pattern& pattern) {
    std::uint32_t sum = 0;
    for (std::uint32_t offset : pattern.offsets)
      sum += pattern.halfwords ? kv::engine::cached_read_word(kRam + offset)
                               : kv::engine::getmem_prim(kRam + offset);
    checksum_ += sum;
  }
  static std::size_t bytes_read(const Pattern& pattern) {
    return pattern.offsets.size() * (pattern.halfwords ? 2 : 1);
  }

  kv::testing::FullStackTarget stack_;
  std::shared_ptr<kvemu::cortex_m::CortexMCore> core_;
  std::shared_ptr<CountingBus> bus_;
  std::uint32_t checksum_ = 0;
};

}  // namespace

int main() {
  Bench bench;
  if (const std::string failure = bench.open(); !failure.empty()) {
    std::printf("FAILED: %s\n", failure.c_str());
    return 1;
  }
  // The 0 must stay first: the cache-off run supplies the figures that the later rows are divided
  // by.
  const std::uint32_t line_sizes[] = {0, 64, 256, 4096};
  bool target_met = true;
  std::printf("%-13s %-6s %12s %14s %9s %15s %12s\n", "pattern", "line", "bus reads/KiB", "round trips/KiB",
              "ns/byte", "trips vs off", "time vs off");
  for (const Pattern& pattern : patterns()) {
    Figures off;
    for (std::uint32_t line : line_sizes) {
      const Figures f = bench.run(pattern, line);
      // Stored before the row is printed, so the cache-off row divides by itself and shows ratios
      // of 1.
      if (line == 0) off = f;
      const std::string name = line == 0 ? "off" : std::to_string(line);
      std::printf("%-13s %-6s %12.1f %14.1f %9.1f %15.4f %12.4f\n", pattern.name, name.c_str(), f.bus_reads,
                  f.round_trips, f.ns_per_byte, f.round_trips / off.round_trips,
                  f.ns_per_byte / off.ns_per_byte);
      // Only this one combination decides the exit code. If the cache-off run needs 1024 round
      // trips per KiB, for example, 64 are still allowed here.
      if (line == 64 && std::string(pattern.name) == "sequential")
        target_met = f.round_trips * 16 <= off.round_trips;
    }
  }
  for (std::uint32_t line : {64u, 256u, 4096u})
    std::printf("hits, line %-5u %.1f ns/byte\n", line, bench.ns_per_byte_on_hits(line));
  std::printf("sequential at line 64 needs at most 1/16 of the cache-off round trips: %s\n",
              target_met ? "met" : "NOT MET");
  // A missed target gives exit code 1, the same as a failed set-up, so a calling script has to
  // read the output to tell them apart.
  return target_met ? 0 : 1;
}
