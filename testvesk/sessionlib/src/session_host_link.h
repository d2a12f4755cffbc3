// The session's own host link, offered to the debug library (and to this
// library's Java-link requests) through slots 6 to 8 of the session's
// callback record: kelvane_core3.so, connected on demand with the host's
// identifier, and its events queued for get_target_state.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

// The identifier and the library folder come from the session record's
// host settings; an empty identifier leaves the link unused.
std::uint8_t connect_to_javalink_service();
void disconnect_from_javalink_service();
// One 8192-byte request and its reply; the reply stays as it was when not connected.
void session_javalink_transmit(std::uint8_t* reply, std::uint8_t* request);

// While a queued host event runs, each exchange is spaced by 10 ms pauses.
void set_host_event_processing(bool on);

}  // namespace kv::sessionlib
