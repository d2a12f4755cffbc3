/*
 * Drives the target's power and reset bits low through the port register, then raises the release
 * bits, with a settling wait after each write and the connection's reset delay at the end. Queued
 * work is flushed first, even when the cycle itself is skipped.
 */
#include "kv/arm/arm_core_model.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/time_base.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"

namespace kv::prog {
namespace {

constexpr std::uint8_t kLinesLow = 0xF4;       // power bits 0 and 1 and the reset line (bit 3) off
constexpr std::uint8_t kResetReleased = 0x08;  // bit 3: reset high
constexpr std::uint8_t kPowerBit1 = 0x02;
constexpr std::int64_t kLineSettleMicroseconds = 500;

}  // namespace

void power_cycle_target(bool skip) {
  arm::flush_queue(arm::kDecodeAll);
  if (skip) return;
  const std::uint32_t port = transport::open_port_state().port_base_address;
  // The mask clears bits 0, 1 and 3 and keeps the rest: 0xFF becomes 0xF4.
  arm::write_port_register(port, arm::read_port_register(port) & kLinesLow);
  busy_wait_microseconds(kLineSettleMicroseconds);
  // This init mode raises 0x08 | 0x02 = 0x0A; the others raise bit 3 alone.
  const std::uint8_t release =
      arm::arm_device_settings().init_support == arm::INIT_After_Debug_Entry_and_Reset_Release
          ? kResetReleased | kPowerBit1
          : kResetReleased;
  arm::write_port_register(port, arm::read_port_register(port) | release);
  busy_wait_microseconds(kLineSettleMicroseconds);
  const std::uint16_t delay = transport::connection_settings().reset_delay;
  if (delay != 0) delay_ms(delay);
}

}  // namespace kv::prog
