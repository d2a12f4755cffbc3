/*
 * Turns an exception caught at an export into a host-visible flag and a log line, letting nothing
 * escape.
 */
#include "kv/engine/export_guard.h"

#include <exception>

#include "kv/engine/host_interface.h"
#include "kv/trace_log.h"

namespace kv::engine {

std::string caught_exception_message() noexcept {
  try {
    // Rethrows the current exception, so call this only from inside a catch handler.
    throw;
  } catch (const std::exception& e) {
    try {
      return e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  return "unknown exception";
}

void note_caught_exception(std::string_view export_name) noexcept {
  // Set first, so the flag stands even if building the log text throws.
  set_exception_flag();
  try {
    debug_log(std::string(export_name) + ": exception caught: " + caught_exception_message());
  } catch (...) {
  }
}

}  // namespace kv::engine
