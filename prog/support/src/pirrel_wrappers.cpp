// The speed, memory-block and target-control wrappers of the probe-firmware
// library's entries.
#include "kv/prog/support/pirrel_wrappers.h"

#include <string>

#include "kv/kstring.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/trace_log.h"
#include "pirrel_state.h"

namespace kv::prog {
namespace {

using probe::probe_detail::pirrel_state;

constexpr const char* kNotLoaded = " - exit - pirrel library is not loaded";
// The library's speed unit is half of ours, and it reports in units of 500.
constexpr std::uint32_t kSpeedFactor = 2;
constexpr std::uint32_t kReportedSpeedUnit = 500;

// The gate in front of the library's entries. When it answers false, the last error status still
// holds the value of an earlier call.
bool loaded_or_log(const char* routine) {
  if (pirrel_state().library_loaded) return true;
  debug_log(std::string(routine) + kNotLoaded);
  return false;
}

// The status is stored on success too, so a good call overwrites an earlier error.
bool keep_status(std::uint8_t status) {
  pirrel_state().last_error_status = status;
  return status == probe::pirrel_error_ok;
}

// The shared path of the three block calls. The entry comes in by reference, which only names its
// place in the api table; it is called after the loaded test has passed. The address, data pointer
// and count go on unchecked, so the caller must supply a buffer that fits the count.
template <typename Entry>
bool memory_call(const char* routine, Entry& entry, std::uint8_t first, std::uint8_t second,
                 std::uint32_t address, std::uint8_t* data, std::uint32_t count) {
  if (!loaded_or_log(routine)) return false;
  return keep_status(entry(first, second, address, data, count));
}

// The same order for entries without arguments.
template <typename Entry>
bool target_call(const char* routine, Entry& entry) {
  if (!loaded_or_log(routine)) return false;
  return keep_status(entry());
}

}  // namespace

bool pirrel_set_target_speed(std::int32_t speed) {
  auto& s = pirrel_state();
  if (!s.library_loaded) {
    debug_log("pirrel_set_target_speed Early Exit - pirrel library is not loaded");
    return false;
  }
  // Refusing negative values here also keeps the cast below from turning them into huge speeds. No
  // status is stored for a refused speed.
  if (speed <= 0) return false;
  debug_log("pirrel_set_target_speed - start");
  // A speed of 1000 is sent as 2000. Doubling the largest std::int32_t still fits in 32 unsigned
  // bits, so the product cannot wrap.
  const bool result = keep_status(s.api.pirrel_set_speed(static_cast<std::uint32_t>(speed) * kSpeedFactor));
  debug_log("pirrel_set_speed - end");
  debug_log("pirrel_set_speed result is: " + true_false(result));
  debug_log("pirrel target speed is: " + std::to_string(speed));
  return result;
}

std::uint32_t pirrel_get_speed() {
  auto& s = pirrel_state();
  if (!s.library_loaded) {
    debug_log("pirrel_get_speed - exit - pirrel library is not loaded");
    return 0;
  }
  std::uint32_t reported = 0;
  // A reported 8 becomes 4000. The reported value counts only when the status is good, so 0 stands
  // for failure, though a library that reports 0 gives the same answer.
  const std::uint32_t speed =
      keep_status(s.api.pirrel_get_speed(&reported)) ? reported * kReportedSpeedUnit : 0;
  debug_log("pirrel target speed is: " + std::to_string(speed));
  return speed;
}

bool pirrel_do_write_block(std::uint8_t first, std::uint8_t second, std::uint32_t address, std::uint8_t* data,
                           std::uint32_t count) {
  return memory_call("pirrel_do_write_block", pirrel_state().api.pirrel_write_block, first, second, address,
                     data, count);
}

bool pirrel_do_write_fill(std::uint8_t first, std::uint8_t second, std::uint32_t address, std::uint8_t* data,
                          std::uint32_t count) {
  return memory_call("pirrel_do_write_fill", pirrel_state().api.pirrel_write_fill, first, second, address,
                     data, count);
}

bool pirrel_do_read_block(std::uint8_t first, std::uint8_t second, std::uint32_t address, std::uint8_t* data,
                          std::uint32_t count) {
  return memory_call("pirrel_do_read_block", pirrel_state().api.pirrel_read_block, first, second, address,
                     data, count);
}

bool pirrel_do_target_reset() {
  if (!loaded_or_log("pirrel_do_target_reset")) return false;
  // This entry needs the reset kind as an argument, so it cannot go through target_call, which
  // passes none.
  return keep_status(pirrel_state().api.pirrel_target_reset(probe::eHardReset_to_DebugMode));
}

bool pirrel_do_target_halt() {
  return target_call("pirrel_do_target_halt", pirrel_state().api.pirrel_target_halt);
}
bool pirrel_do_target_go() { return target_call("pirrel_do_target_go", pirrel_state().api.pirrel_target_go); }
bool pirrel_do_target_step() {
  return target_call("pirrel_do_target_step", pirrel_state().api.pirrel_target_step);
}

}  // namespace kv::prog
