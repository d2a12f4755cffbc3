// The probe loop-back speed test: 1000 blocks of 1000 bytes that the probe
// sends back XOR 0xAA. Each run shifts the pattern, so a reply left over from
// an earlier run does not pass.
#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "kv/host_services.h"
#include "kv/probe/probe_protocol.h"
#include "kv/time_base.h"
#include "kv/unit_state.h"
#include "probe_feature_routines.h"

namespace kv::probe::feature_detail {
namespace {

constexpr std::uint32_t kBlocks = 1000;
constexpr std::uint32_t kBlockBytes = 1000;
constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kLoopback = 148;
constexpr std::uint8_t kEcho = 0xAA;

struct LoopbackState {
  std::uint32_t test_count = 0;
};

LoopbackState& state() {
  static UnitState<LoopbackState> s;
  return *s;
}

std::uint8_t pattern_byte(std::uint32_t count, std::uint32_t block, std::uint32_t j) {
  return static_cast<std::uint8_t>(count + block + j);
}

bool on_programmer() { return probe_transport_kind() == transport::TransportKind::programmer; }

void send_block(std::uint32_t count, std::uint32_t block) {
  std::array<std::uint8_t, 2 + kBlockBytes> command{kEscape, kLoopback};
  for (std::uint32_t j = 1; j <= kBlockBytes; ++j) command[1 + j] = pattern_byte(count, block, j);
  send_probe_bytes(command);
  send_last_probe_byte(0);
}

// The 1-based position of the first byte that did not come back right; 0 when all did.
std::uint32_t check_echo(std::uint32_t count, std::uint32_t block) {
  if (on_programmer()) receive_probe_byte();
  for (std::uint32_t j = 1; j <= kBlockBytes; ++j) {
    const std::uint8_t echo = receive_probe_byte();
    if (echo != (pattern_byte(count, block, j) ^ kEcho) || !hs_error_good()) return j;
  }
  receive_probe_byte();
  if (!on_programmer()) receive_probe_byte();
  return 0;
}

std::uint64_t per_second(std::uint64_t amount, std::uint64_t elapsed_us) {
  return std::min<std::uint64_t>(amount / elapsed_us, std::numeric_limits<std::uint32_t>::max());
}

}  // namespace

LoopbackResult run_loopback_test() {
  LoopbackResult result;
  const std::uint32_t count = ++state().test_count;
  const std::int64_t start = get_time_microseconds();
  for (std::uint32_t block = 1; block <= kBlocks; ++block) {
    send_block(count, block);
    if (const std::uint32_t bad = check_echo(count, block); bad != 0) {
      write_status_line("Error block " + std::to_string(block) + " byte " + std::to_string(bad));
      result.failed_byte = bad;
      return result;
    }
  }
  const auto elapsed = static_cast<std::uint64_t>(std::max<std::int64_t>(get_time_microseconds() - start, 1));
  result.passed = true;
  result.bytes_per_second = per_second(1'000'000'000'000, elapsed);
  result.blocks_per_second = per_second(1'000'000'000, elapsed);
  return result;
}

}  // namespace kv::probe::feature_detail
