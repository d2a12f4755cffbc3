// System calls of devices whose SROM API runs while the core idles in RAM:
// argument and request go to two registers, the request bits clear when done.
#include <string>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/device_reset.h"
#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

constexpr std::uint32_t kSysreqBusyBits = 0x90000000;
constexpr std::int64_t kSysreqTimeoutMicroseconds = 1'000'000;
constexpr std::uint32_t kStatusProtected = 2;

}  // namespace

bool cypress4_wait_sysreq_done() {
  const std::uint32_t sysreq = arm_device_settings().cypress4_sysreq_address;
  if (poll_until(kSysreqTimeoutMicroseconds,
                 [sysreq] { return (arm_read_data_long(sysreq) & kSysreqBusyBits) == 0; }))
    return true;
  debug_log("ERROR - system call did not finish within 1 s (SYSREQ at $" +
            std::string(hex_long(sysreq).str()) + ").");
  return false;
}

bool cypress4_srom_call(std::uint32_t argument, std::uint32_t request) {
  const armDeviceSettingsType& device = arm_device_settings();
  const std::uint32_t ram = current_core_settings().ram_load_address;
  arm_write_data_long(device.cypress4_sysarg_address, argument);
  const std::uint16_t saved = arm_read_data_word(ram);
  arm_start_idle_loop_in_ram();
  arm_write_data_long(device.cypress4_sysreq_address, request);
  const bool done = cypress4_wait_sysreq_done();
  // Also after a time-out: the core must not stay in the idle loop.
  arm_check_halted_after_vector_catch();
  arm_write_data_word(ram, saved);
  return done;
}

bool cypress4_set_pump_frequency() { return cypress4_srom_call(0xE8B6, 0x80000015); }

// A call that timed out leaves no status to read: not reported as protected.
bool cypress4_is_protected() {
  if (!cypress4_srom_call(0xD3B6, 0x80000000)) return false;
  const std::uint32_t status = arm_read_data_long(arm_device_settings().cypress4_sysreq_address);
  return ((status >> 12) & 0xFF) == kStatusProtected;
}

// Only level 1 exists; any other level writes nothing and gives FALSE.
bool cypress4_write_protection(std::uint32_t level) {
  if (level != 1) return false;
  return cypress4_srom_call((1u << 16) + 0xE0B6, 0x8000000D);
}

}  // namespace kv::arm
