// The link test (patterns echoed by the programmer) and the wait for the
// programmer to go idle.
#include <algorithm>
#include <array>

#include "kv/prog/link/sap_block_transfers.h"
#include "kv/time_base.h"
#include "sap_requests.h"

namespace kv::prog {

using namespace sap_requests;

namespace {

constexpr std::uint8_t kEcho = 0x1B;
constexpr std::uint8_t kStart = 0x25;
constexpr std::uint8_t kBusyStatus = 0x26;
constexpr int kLinkTestPasses = 1000;
constexpr std::size_t kPatternBytes = 1500;
constexpr std::size_t kEchoedBytes = 1400;
constexpr std::uint32_t kPollMs = 100;
constexpr std::int64_t kIdleWaitLimitUs = 10LL * 60 * 1'000'000;

// Pattern byte i (from 1) of a pass is (pass + i) mod 256.
bool echo_pass(int pass) {
  // Element 0 is unused so that the indexes follow the rule above: pass 1 starts with 2, 3, 4, and
  // pass 255 starts with 0.
  std::array<std::uint8_t, kPatternBytes + 1> pattern{};
  for (std::size_t i = 1; i <= kPatternBytes; ++i) pattern[i] = static_cast<std::uint8_t>(pass + i);
  send_control(std::move(CommandStream(kEcho).add(std::span(pattern).subspan(1, kEchoedBytes))));
  const auto count = static_cast<std::size_t>(std::max(sap::reply_length(), 0));
  // Reply byte k belongs to pattern byte k + 1. The index is held at 1500, so a reply longer than
  // the pattern can't read past the array.
  for (std::size_t k = 0; k < count; ++k)
    if (sap::reply_byte(k) != pattern[std::min(k + 1, kPatternBytes)]) return false;
  return true;
}

}  // namespace

// Ends at the first mismatch. Every pass moves the pattern on by one, so each byte position sees
// changing values.
void sap_link_test() {
  int pass = 1;
  while (pass <= kLinkTestPasses && echo_pass(pass)) ++pass;
}

std::uint8_t sap_busy_status() {
  send_control(CommandStream(kBusyStatus));
  return sap::reply_first_byte();
}

// Asks every 100 ms for at most ten minutes. An empty result means either that the time ran out or
// that a query failed, which ends the wait at once.
std::optional<std::uint8_t> sap_wait_until_status(std::uint8_t wanted) {
  const std::int64_t deadline = get_time_microseconds() + kIdleWaitLimitUs;
  while (get_time_microseconds() < deadline) {
    // Sleeping before the query gives a command that was just started time to show up in the
    // status.
    sleep_ms(kPollMs);
    if (!send_control(CommandStream(kBusyStatus))) return std::nullopt;
    if (sap::reply_first_byte() == wanted) return wanted;
  }
  return std::nullopt;
}

// The start command's own result isn't examined; a dead link shows up in the wait, and like a
// timeout it gives kSapNoReply.
std::int32_t sap_start_and_wait() {
  send_control(CommandStream(kStart));
  return sap_wait_until_status(0).has_value() ? sap::kSapDone : sap::kSapNoReply;
}

}  // namespace kv::prog
