/*
 * Holds the library-wide in-routine flag and writes the messages for refused calls and caught
 * exceptions. The frame templates set the flag and call these reporters.
 */
#include "export_frame.h"

#include <atomic>
#include <string>

#include "kv/engine/export_guard.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"

namespace kv::sessionlib {
namespace {

// Read by the host-menu call from outside the lock as well.
std::atomic<bool> in_routine_flag_value{false};

// Limits the exception text alone; the "Exception Message : " prefix comes on top.
constexpr std::size_t kMessageCap = 255;

}  // namespace

bool in_routine() { return in_routine_flag_value; }
void set_in_routine(bool on) { in_routine_flag_value = on; }

void log_ignored(std::string_view name) noexcept {
  if (debug_log_active()) debug_log(std::string(name) + ": IGNORED (ALREADY IN ROUTINE)");
}

// Callable only while an exception is being handled, as the message comes from the current one.
// Anything thrown while reporting is swallowed, so the frame can still give its failure answer.
void report_caught_exception(std::uint32_t kv_number, std::string_view detail) noexcept {
  try {
    const std::string message = engine::caught_exception_message();
    if (debug_log_active()) debug_log("EXCEPTION OCCURED!!!!!");
    std::string headline = "Warning - Exception Occured. (KV." + std::to_string(kv_number) + ")";
    if (!detail.empty()) headline += "(" + std::string(detail) + ")";
    host_status_writeln(headline);
    host_status_writeln("Exception Message : " + message.substr(0, kMessageCap));
  } catch (...) {
  }
}

}  // namespace kv::sessionlib
