/*
 * Keeps the session's host link available on demand. A transmit first runs the connect routine,
 * which checks the identifier in the session record, reuses a link that is already up or opens a
 * new one, and the exchange takes place only if that succeeded. Events from the link are passed to
 * the queue instead of being handled inside the callback.
 */
#include "session_host_link.h"

#include <string>

#include "host_events.h"
#include "kv/host_link_library.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

void queue_host_event(std::int32_t event) { queue_javalink_event(event); }

}  // namespace

// Answers 1 when the link is usable and 0 otherwise. The identifier is checked before the existing
// connection, so an identifier that has become empty or unacceptable gives 0 even while a link is
// up.
std::uint8_t connect_to_javalink_service() {
  const SessionRecord& record = session_record();
  const std::string& identifier = record.host_link_identifier;
  if (identifier.empty()) {
    debug_log("Javalink : Kelvane_Core Warning - No Shared Identifier! = " + identifier);
    return 0;
  }
  if (!hostlink::host_link_identifier_acceptable(identifier)) {
    debug_log("Javalink : Kelvane_Core Warning - Shared Identifier refused (not a service identifier)");
    return 0;
  }
  if (hostlink::host_link_connected()) return 1;
  // The folders and the event callback are set before connecting, so that the library can be found
  // and an early event already has a receiver.
  hostlink::set_host_link_library_folders(session::session_core().support_folder, record.host_link_library);
  hostlink::set_host_event_callback(&queue_host_event);
  return hostlink::host_link_connect(identifier) ? 1 : 0;
}

void disconnect_from_javalink_service() {
  debug_log("disconnect_from_javalink_service - begin");
  try {
    hostlink::unload_javalink_library();
  } catch (...) {
    // An exception from the unload ends here, so the caller can go on with its own shutdown.
    debug_log("disconnect_from_javalink_service - exception");
  }
  debug_log("disconnect_from_javalink_service - end");
}

void session_javalink_transmit(std::uint8_t* reply, std::uint8_t* request) {
  if (connect_to_javalink_service() == 0) {
    debug_log("KV_Javalink_Transmit IGNORED - Not Connected.");
    return;
  }
  hostlink::host_link_exchange(reply, request);
}

void set_host_event_processing(bool on) { hostlink::set_javalink_exchange_pause(on); }

}  // namespace kv::sessionlib
