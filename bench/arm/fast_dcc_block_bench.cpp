// 64 KiB blocks through the whole stack (the assembled debug library, probe
// byte protocol, stand-in libusb, emulated USB probe, SW-DP or JTAG-DP) to
// the emulated Cortex-A core's fast DCC and the emulated ARMv8 core's memory
// access mode, read and written, beside the Cortex-M block read from a
// modelled M4's RAM in the same run. Every access to an access port of the
// emulated target is counted: one line per case with AP transactions per
// 32-bit word, probe round trips (USB requests) per KiB and bytes per
// second. The Cortex-A and ARMv8 blocks must stay at one AP transaction per
// word (a few for the set-up aside).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kvemu/armv8/armv8_cluster.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace {

constexpr std::uint32_t kBlock = 64 * 1024;
constexpr std::uint32_t kWordsPerBlock = kBlock / 4;
// Eight rounds move 8 * 16384 = 131072 words, or 512 KiB; the figures are divided by these totals.
constexpr int kRounds = 8;
constexpr std::uint32_t kCortexARam = 0x10000;
constexpr std::uint32_t kCortexMRam = 0x20000000;
// One AP transaction per word, and the block's set-up spread over 16384 words.
constexpr double kMaxApTransactionsPerWord = 1.01;

// Counts the transactions of the AP it stands in front of.
class CountingAp : public kvemu::arm::AccessPort {
 public:
  explicit CountingAp(std::shared_ptr<kvemu::arm::AccessPort> ap) : ap_(std::move(ap)) {}
  // The count goes up before the access is passed on, so an access that ends in an error result
  // counts as well.
  kvemu::arm::ApResult read(std::uint8_t address, std::uint32_t& value) override {
    ++transactions;
    return ap_->read(address, value);
  }
  kvemu::arm::ApResult write(std::uint8_t address, std::uint32_t value) override {
    ++transactions;
    return ap_->write(address, value);
  }
  std::uint64_t transactions = 0;

 private:
  std::shared_ptr<kvemu::arm::AccessPort> ap_;
};

// The seed shifts every byte, so a block left over from the round before does not pass for the new
// one. Without i >> 8 the bytes would repeat every 256; with it, byte 256 under seed 1 is 1792 + 1
// + 1 = 1794, cut to 2, where byte 0 is 1.
std::vector<std::uint8_t> pattern(std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(kBlock);
  for (std::uint32_t i = 0; i < kBlock; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + seed);
  return bytes;
}

struct Figures {
  double ap_per_word = 0;
  double round_trips_per_kib = 0;
  double bytes_per_second = 0;
};

// A case: the target behind AP 0, the stack brought to it, and one block
// operation that says what went wrong (empty when nothing did).
enum class Family : std::uint8_t { cortex_m, cortex_a, armv8 };

struct Case {
  const char* name;
  std::uint8_t protocol;
  Family family;
  bool write;
};

// Runs one case on a target of its own: plug builds the core and brings the stack up to it, then
// once moves and checks a single block. plug must come first, since it sets the core pointer that
// once reaches through.
class Bench {
 public:
  explicit Bench(const Case& c) : case_(c) {}

  // The warm-up uses seed 0 and ends before both counts are taken, so one-off set-up work stays
  // out of the figures. Rounds 1 to 8 then use other seeds.
  std::string run(Figures& figures) {
    if (std::string failure = plug(); !failure.empty()) return failure;
    if (std::string failure = once(0); !failure.empty()) return "warm-up: " + failure;
    const std::uint64_t transactions_before = ap_->transactions;
    const std::size_t requests_before = stack_.request_count();
    // The clock covers the whole of once, with making the pattern, loading or peeking the RAM and
    // comparing, so the rate belongs to a full round and not to the block call by itself.
    const auto start = std::chrono::steady_clock::now();
    for (int round = 1; round <= kRounds; ++round) {
      if (std::string failure = once(static_cast<std::uint8_t>(round)); !failure.empty()) return failure;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double words = static_cast<double>(kRounds) * kWordsPerBlock;
    // Over 131072 words the limit of 1.01 leaves room for 1310 transactions beyond one per word,
    // about 163 for each block.
    figures.ap_per_word = static_cast<double>(ap_->transactions - transactions_before) / words;
    figures.round_trips_per_kib =
        static_cast<double>(stack_.request_count() - requests_before) / (kRounds * kBlock / 1024.0);
    figures.bytes_per_second = static_cast<double>(kRounds) * kBlock / elapsed.count();
    return "";
  }

 private:
  std::string plug() {
    kv::testing::FullStackConfig config;
    config.protocol = case_.protocol;
    std::shared_ptr<kvemu::arm::DebugBus> bus;
    kvemu::arm::MemApConfig mem_ap;
    if (case_.family == Family::armv8) {
      kvemu::armv8::ClusterConfig cluster_config;
      cluster_config.instructions_per_access = 0;
      armv8_ = std::make_shared<kvemu::armv8::Armv8Cluster>(cluster_config);
      bus = armv8_;
      mem_ap = kvemu::armv8::apb_ap_config(cluster_config);
    } else if (case_.family == Family::cortex_a) {
      kvemu::cortex_a::CoreConfig core_config;
      core_config.instructions_per_access = 0;
      cortex_a_ = std::make_shared<kvemu::cortex_a::CortexACore>(core_config);
      bus = cortex_a_;
      mem_ap = kvemu::cortex_a::apb_ap_config(core_config);
    } else {
      kvemu::cortex_m::CoreConfig core_config =
          kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
      core_config.ram = {{kCortexMRam, kBlock}};
      core_config.instructions_per_access = 0;
      cortex_m_ = std::make_shared<kvemu::cortex_m::CortexMCore>(core_config);
      bus = cortex_m_;
      mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    }
    // The counter wraps a MEM-AP on the same bus and is kept in ap_ too, so that run can still
    // read the count once the stack has taken the configuration.
    ap_ = std::make_shared<CountingAp>(std::make_shared<kvemu::arm::MemAp>(bus, mem_ap));
    config.target.mem_ap = mem_ap;
    config.target.bus = bus;
    config.extra_aps[0] = ap_;
    if (const auto opened = stack_.open(std::move(config)); !opened) return opened.message();
    // Indexed by Family, so the entries must stand in the order of its enumerators: cortex_m,
    // cortex_a, armv8.
    const kv::arm::arm_core_type types[] = {kv::arm::cortex_M4, kv::arm::cortex_A, kv::arm::cortex_A53};
    // These settings are reached through free functions and not through stack_, so each case sets
    // them itself before it asks for debug power and debug enable.
    kv::arm::current_core_settings().core_type = types[static_cast<int>(case_.family)];
    kv::arm::set_component_discovery_pending(true);
    if (!kv::arm::request_debug_power_up()) return "no debug power";
    if (!kv::arm::arm_enable_debug_module()) return "no debug enable";
    // Fast DCC and memory access mode work in debug state, so these cores must be halted first. A
    // Cortex-M block reaches memory through the MEM-AP and needs no halt.
    if (case_.family != Family::cortex_m && !kv::arm::arm_go_to_background()) return "the core did not halt";
    return "";
  }

  std::uint32_t ram() const { return case_.family == Family::cortex_m ? kCortexMRam : kCortexARam; }

  // Writes straight into the emulated core, past the probe and the counted AP, so preparing a read
  // adds no transactions. Only the pointer of the case's own family is set; the other two stay
  // null.
  bool load(const std::vector<std::uint8_t>& bytes) {
    switch (case_.family) {
      case Family::armv8:
        return armv8_->load(ram(), bytes);
      case Family::cortex_a:
        return cortex_a_->load(ram(), bytes);
      case Family::cortex_m:
        break;
    }
    return cortex_m_->load(ram(), bytes);
  }
  // Looks into the core directly, so checking a write adds nothing to the counts. A failed peek
  // gives an empty vector, which cannot equal a 64 KiB pattern, and once then reports wrong bytes.
  std::vector<std::uint8_t> peek() const {
    std::vector<std::uint8_t> bytes(kBlock);
    bool found = false;
    switch (case_.family) {
      case Family::armv8:
        found = armv8_->peek(ram(), bytes);
        break;
      case Family::cortex_a:
        found = cortex_a_->peek(ram(), bytes);
        break;
      case Family::cortex_m:
        found = cortex_m_->peek(ram(), bytes);
        break;
    }
    if (!found) bytes.clear();
    return bytes;
  }

  // Moves and checks one block; an empty text means success. Just one direction goes through the
  // stack, the other end being the core's own load or peek, so a read and a write cannot hide each
  // other's mistakes.
  std::string once(std::uint8_t seed) {
    const std::vector<std::uint8_t> expected = pattern(seed);
    if (case_.write) {
      kv::arm::arm_put_data_byte_block(ram(), kBlock, expected.data());
      if (kv::arm::memory_error_flag()) return "the block write failed";
      return peek() == expected ? "" : "the block write left other bytes";
    }
    if (!load(expected)) return "the pattern does not fit the core's RAM";
    std::vector<std::uint8_t> bytes(kBlock);
    std::vector<std::uint8_t> flags(kBlock);
    if (!kv::arm::arm_get_data_block(ram(), kBlock, 4, bytes.data(), flags.data()))
      return "the block read failed";
    return bytes == expected ? "" : "the block read brought other bytes";
  }

  Case case_;
  kv::testing::FullStackTarget stack_;
  std::shared_ptr<kvemu::armv8::Armv8Cluster> armv8_;
  std::shared_ptr<kvemu::cortex_a::CortexACore> cortex_a_;
  std::shared_ptr<kvemu::cortex_m::CortexMCore> cortex_m_;
  std::shared_ptr<CountingAp> ap_;
};

}  // namespace

int main() {
  const Case cases[] = {
      {"armv8 memory access mode read, swd", kv::arm::kDapProtocolSwd, Family::armv8, false},
      {"armv8 memory access mode write, swd", kv::arm::kDapProtocolSwd, Family::armv8, true},
      {"armv8 memory access mode read, jtag", kv::arm::kDapProtocolJtag, Family::armv8, false},
      {"armv8 memory access mode write, jtag", kv::arm::kDapProtocolJtag, Family::armv8, true},
      {"cortex-a fast DCC read, swd", kv::arm::kDapProtocolSwd, Family::cortex_a, false},
      {"cortex-a fast DCC write, swd", kv::arm::kDapProtocolSwd, Family::cortex_a, true},
      {"cortex-a fast DCC read, jtag", kv::arm::kDapProtocolJtag, Family::cortex_a, false},
      {"cortex-a fast DCC write, jtag", kv::arm::kDapProtocolJtag, Family::cortex_a, true},
      {"cortex-m block read, swd (queue)", kv::arm::kDapProtocolSwd, Family::cortex_m, false},
      {"cortex-m block read, jtag (probe blocks)", kv::arm::kDapProtocolJtag, Family::cortex_m, false},
  };
  // A failed case adds to this and the loop goes on, so the remaining cases still report; the exit
  // status is 1 if there was a failure.
  int failures = 0;
  for (const Case& c : cases) {
    Figures figures;
    // The temporary Bench ends with this statement, so its stack is gone before the next case
    // opens another.
    std::string failure = Bench(c).run(figures);
    // Cortex-M cases serve as the comparison and have no limit. A failed run leaves the figures at
    // zero, which would pass, so the failure text is tested first.
    if (failure.empty() && c.family != Family::cortex_m && figures.ap_per_word > kMaxApTransactionsPerWord)
      failure = "more than one AP transaction per word (" + std::to_string(figures.ap_per_word) + ")";
    if (!failure.empty()) {
      std::printf("%-44s FAILED: %s\n", c.name, failure.c_str());
      ++failures;
      continue;
    }
    std::printf("%-44s %6.3f AP transactions/word %6.2f round trips/KiB %12.0f bytes/s\n", c.name,
                figures.ap_per_word, figures.round_trips_per_kib, figures.bytes_per_second);
  }
  return failures == 0 ? 0 : 1;
}
