#include "kv/prog/arm/algorithm_target.h"

#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/shift_queue.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/time_base.h"

namespace kv::prog::target {
namespace {

// Queued writes reach the target only with the next flush: send them now, so
// a refused one is seen here and not by the next unrelated read.
bool sent_without_error() {
  arm::flush_queue(arm::kDecodeAll);
  return !arm::last_flush_failed() && !arm::memory_error_flag();
}

template <typename Access>
bool checked(Access&& access) {
  // Clearing first keeps an error left by an earlier access from failing this one. A write still
  // waiting in the queue goes out with this flush, so its refusal is reported here.
  arm::set_memory_error_flag(false);
  access();
  return sent_without_error();
}

}  // namespace

bool read_long(std::uint32_t address, std::uint32_t& value) {
  return checked([&] { value = arm::arm_read_data_long(address); });
}

bool write_long(std::uint32_t address, std::uint32_t value) {
  return checked([&] { arm::arm_write_data_long(address, value); });
}

bool write_halfword(std::uint32_t address, std::uint16_t value) {
  return checked([&] { arm::arm_write_data_word(address, value); });
}

bool read_block(std::uint32_t address, std::span<std::uint8_t> bytes) {
  std::vector<std::uint8_t> errors(bytes.size(), 0);
  bool read = false;
  const bool sent = checked([&] {
    read = arm::arm_get_data_block(address, static_cast<std::uint32_t>(bytes.size()), 4, bytes.data(),
                                   errors.data());
  });
  // Errors come back byte by byte, so one bad byte fails the whole block even when the call and
  // the flush succeeded.
  for (const std::uint8_t error : errors)
    if (error != 0) return false;
  return read && sent;
}

bool write_block(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  return checked(
      [&] { arm::arm_put_data_byte_block(address, static_cast<std::uint32_t>(bytes.size()), bytes.data()); });
}

bool read_register(std::uint32_t number, std::uint32_t& value) {
  return checked([&] { value = static_cast<std::uint32_t>(arm::arm_read_core_register(number)); });
}

bool write_register(std::uint32_t number, std::uint32_t value) {
  return checked([&] { arm::arm_write_core_register(number, value); });
}

bool is_halted() { return arm::arm_test_for_freeze(); }

bool halt() { return arm::arm_go_to_background(); }

void resume() { arm::arm_resume(); }

bool start_at(std::uint32_t entry) {
  if (!write_register(kProgramCounter, entry)) return false;
  // The PC write has been flushed and checked by now, so a refused one does not start the core at
  // an old address; the second flush sends the resume itself.
  arm::arm_resume();
  return sent_without_error();
}

RunEnd wait_for_halt(std::uint32_t timeout_ms, bool (*abort_requested)()) {
  const Timeout t(static_cast<std::int64_t>(timeout_ms) * 1000);
  for (PollPauses pauses(t);; pauses.pause()) {
    if (arm::arm_test_for_freeze()) return RunEnd::halted;
    if (abort_requested != nullptr && abort_requested()) return RunEnd::aborted;
    if (t.expired()) return RunEnd::timed_out;
  }
}

RunEnd run_until_halt(std::uint32_t entry, std::uint32_t timeout_ms, bool (*abort_requested)()) {
  if (!start_at(entry)) return RunEnd::not_started;
  return wait_for_halt(timeout_ms, abort_requested);
}

void set_breakpoint(std::uint32_t address, std::uint32_t comparator) {
  arm::arm_set_hardware_breakpoint(address & ~1u, comparator);
}

void remove_breakpoint(std::uint32_t comparator) { arm::arm_remove_hardware_breakpoint(comparator); }

void hold_in_reset() { arm::arm_drive_reset(arm::all_resets, arm::reset_low); }

void release_reset() { arm::arm_drive_reset(arm::all_resets, arm::reset_high); }

bool enter_debug() { return force_background_mode_on_core(); }

}  // namespace kv::prog::target
