// The session bookkeeping exports: they take no lock and have no guard.
#include <atomic>
#include <cstdint>
#include <string>

#include "export_frame.h"
#include "kv/sessionlib_api.h"
#include "kv/trace_log.h"

namespace {

// Counts create_session calls; the copy a session uses is chosen by init_session_number.
std::atomic<std::uint32_t> session_counter{200};

}  // namespace

KV_EXPORT std::uint32_t create_session() {
  const std::uint32_t counter = ++session_counter;
  if (kv::debug_log_active())
    kv::debug_log("SESSION : create_session result=(" + std::to_string(counter) + ")");
  return counter;
}

KV_EXPORT std::uint8_t switch_session(std::uint32_t session) {
  if (kv::debug_log_active())
    kv::debug_log("SESSION : switch_session(" + std::to_string(session) + ") result = True ");
  return kv::sessionlib::kTrue;
}

KV_EXPORT void close_session(std::uint32_t session) {
  if (kv::debug_log_active()) kv::debug_log("SESSION : close_session(" + std::to_string(session) + ")");
}
