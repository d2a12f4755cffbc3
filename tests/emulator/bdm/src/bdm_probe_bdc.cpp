// The probe's commands that drive the background-debug line itself: the
// speed, the SYNC measurement and the block transfers through HX.
#include <cmath>
#include <string>

#include "kvemu/bdm/bdm_probe.h"
#include "wire_words.h"

namespace kvemu::bdm {
namespace {

using wire::put_word;
using wire::word_at;

// The older firmware counts the SYNC pulse at 8 MHz / 5.
constexpr double kOldSyncTimerHz = 1'600'000;
// Sent as the last word of the longer SYNC reply when there was no pulse or the timer wrapped too
// often.
constexpr std::uint16_t kNoPulse = 0xFFFF;
// The wrap count travels in the high byte of a word, so this limit keeps its top bit clear and a
// real count distinct from kNoPulse.
constexpr int kMaxTimerWraps = 0x7F;

// Folds the bytes together high byte first: 00 1F 40 gives 0x1F40, or 8000.
std::uint32_t bits_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::uint8_t b : bytes) value = value << 8 | b;
  return value;
}

std::vector<std::uint8_t> word_command(std::uint8_t code, std::uint16_t value) {
  return {code, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

}  // namespace

// Reads digits at fixed positions, one for the major number and two for the minor: "3.29" is old
// and "3.30" new. With fewer than four characters the minor number counts as 0, so "3.5" is old
// while "4" is new.
bool BdmProbe::has_new_sync_reply() const {
  const std::string version(config_.interface_version);
  const int major = version.empty() ? 0 : version[0] - '0';
  const int minor = version.size() >= 4 ? (version[2] - '0') * 10 + (version[3] - '0') : 0;
  return major > 3 || (major == 3 && minor >= 30);
}

BdmProbe::Reply BdmProbe::set_speed(std::span<const std::uint8_t> arguments) {
  if (arguments.size() != 7) return std::nullopt;
  BdmProbeSpeed speed;
  speed.io_delay = word_at(arguments);
  speed.khz = bits_of(arguments.subspan(2, 3));
  // The last two bytes land in separate halves of the divider: 01 02 becomes 0x010002.
  speed.divider = static_cast<std::uint32_t>(arguments[5]) << 16 | arguments[6];
  observed_.speed = speed;
  std::vector<std::uint8_t> reply;
  put_word(reply, speed.io_delay);
  return reply;
}

BdmProbe::Reply BdmProbe::sync(std::span<const std::uint8_t> arguments) {
  if (arguments.size() != 2) return std::nullopt;
  // Recorded before the target is asked, so a request that finds no target or no pulse is still
  // observed.
  observed_.sync_times.push_back(word_at(arguments));
  const std::optional<double> pulse = target_ ? target_->sync_pulse_seconds() : std::nullopt;
  const double seconds = pulse.value_or(0);
  std::vector<std::uint8_t> reply;
  if (!has_new_sync_reply()) {
    put_word(reply, static_cast<std::uint16_t>(std::lround(seconds * kOldSyncTimerHz)));
    return reply;
  }
  put_word(reply, static_cast<std::uint16_t>(config_.sync_timer_hz >> 16));
  put_word(reply, static_cast<std::uint16_t>(config_.sync_timer_hz));
  // The end count carries on from the start count: 384 ticks from 0x0100 end at 0x0280. What
  // exceeds 16 bits is the number of wraps, sent apart from the low word.
  const long long end = config_.sync_start_count + std::llround(seconds * config_.sync_timer_hz);
  const long long wraps = end >> 16;
  put_word(reply, config_.sync_start_count);
  put_word(reply, static_cast<std::uint16_t>(end));
  put_word(reply, !pulse || wraps > kMaxTimerWraps ? kNoPulse : static_cast<std::uint16_t>(wraps << 8));
  return reply;
}

// HX walks through the block; the probe leaves the target's HX as it was.
BdmProbe::Reply BdmProbe::block_write(std::span<const std::uint8_t> arguments) {
  // The address names the byte before the block, because kWriteNext advances HX before it stores.
  // Reading HX first also fails outside active background, so nothing is written in that case.
  if (target_ == nullptr || arguments.size() < 3) return std::nullopt;
  const auto saved_hx = target_->execute(std::vector<std::uint8_t>{kReadHx});
  if (!saved_hx || !target_->execute(word_command(kWriteHx, word_at(arguments)))) return std::nullopt;
  for (std::uint8_t b : arguments.subspan(2))
    if (!target_->execute(std::vector<std::uint8_t>{kWriteNext, b})) return std::nullopt;
  if (!target_->execute(word_command(kWriteHx, word_at(*saved_hx)))) return std::nullopt;
  return std::vector<std::uint8_t>{};
}

BdmProbe::Reply BdmProbe::block_read(std::span<const std::uint8_t> arguments) {
  if (target_ == nullptr || arguments.size() != 4) return std::nullopt;
  const auto saved_hx = target_->execute(std::vector<std::uint8_t>{kReadHx});
  if (!saved_hx || !target_->execute(word_command(kWriteHx, word_at(arguments)))) return std::nullopt;
  std::vector<std::uint8_t> reply;
  // A count of 0 gives an empty reply, with HX still written and put back.
  for (std::uint16_t i = 0; i < word_at(arguments.subspan(2)); ++i) {
    const auto b = target_->execute(std::vector<std::uint8_t>{kReadNext});
    if (!b) return std::nullopt;
    reply.push_back(b->front());
  }
  if (!target_->execute(word_command(kWriteHx, word_at(*saved_hx)))) return std::nullopt;
  return reply;
}

}  // namespace kvemu::bdm
