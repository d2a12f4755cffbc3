/*
 * Turns a speed text into kHz and then into the clock dividers of ClockSettings. Text that is no
 * number, or 0, gives the default speed.
 */
#include "kv/gdbserver/speed_table.h"

#include <algorithm>

#include "option_values.h"

namespace kv::gdbserver {
namespace {

constexpr std::int32_t kDividerLimit = 31;
constexpr std::int32_t kProgrammerDividerLimit = 4096;

// trunc(base / khz - 1), or 0 once the speed is above the family's limit.
std::int32_t divider(std::uint32_t khz, std::uint32_t above, double base) {
  if (khz > above) return 0;
  return static_cast<std::int32_t>(base / khz - 1.0);
}

}  // namespace

std::uint32_t speed_khz_of(std::string_view text) {
  // 0 would divide by zero below.
  const std::optional<std::int32_t> value = integer_value(text);
  if (!value || *value == 0) return kDefaultSpeedKhz;
  return static_cast<std::uint32_t>(*value);
}

void apply_speed(std::uint32_t khz, ClockSettings& clocks) {
  // At 100 kHz normal becomes 1000/100 - 1 = 9, fast would be 249 and is cut to 31, and programmer
  // becomes 99, which the two settings below share. The on_board_jtag clock is not touched here.
  clocks.normal = std::min(divider(khz, 990, 1000.0), kDividerLimit);
  clocks.fast = std::min(divider(khz, 24500, 25000.0), kDividerLimit);
  std::int32_t programmer = divider(khz, 9900, 10000.0);
  if (programmer > kProgrammerDividerLimit) programmer = kProgrammerDividerLimit;
  clocks.programmer = programmer;
  clocks.trace_probe = programmer;
  clocks.on_board_interface = programmer;
}

}  // namespace kv::gdbserver
