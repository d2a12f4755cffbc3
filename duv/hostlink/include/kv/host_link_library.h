// The host-link library kelvane_core3.so, loaded by name on the first connect
// and bound entry by entry: connect, exchange, and the shutdown and unload at
// the end. Where the host's identifier comes from is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kv/core3_abi.h"

namespace kv::hostlink {

// The identifiers the service is given: 1 to 799 printable ASCII characters
// without blanks. Anything else (cut off, padded, binary) is refused.
inline constexpr std::size_t kMaxHostLinkIdentifierLength = 799;
bool host_link_identifier_acceptable(std::string_view identifier);

// Connected already: true. After a failed load or connect: false until
// unload_javalink_library. Otherwise loads the library (the library folder,
// the support folder and its "Kelvane/", then the system folders), connects with the identifier, registers
// the event callback and says hello.
bool host_link_connect(std::string_view identifier);
// Where the library is looked for: `library_folder` below the support
// folder first (the library and its "Kelvane/" subfolder), then the support
// folder and its "Kelvane/" (an empty support folder: get_support_folder()).
// A library folder that is absolute or has a ".." component is refused
// (false, logged) and none is used.
bool set_host_link_library_folders(std::string_view support_folder, std::string_view library_folder);
// Where the host's events go once connected (by default nowhere); the
// library calls it on a thread of its own.
void set_host_event_callback(core3::EventCallback callback);
// Set after a failed load or connect, cleared by unload_javalink_library;
// set by hand, no connect is tried while it is.
void set_host_link_blocked(bool on);
bool host_link_connected();
std::uint32_t host_link_session_number();

// One request (8192 bytes, the session number put into bytes 11..14 on the
// way) and its reply. False, with the reply untouched, when not connected; a
// failing exchange gives an all-zero reply.
bool host_link_exchange(std::uint8_t* reply, const std::uint8_t* request);
// A pause of 10 ms before and after each exchange.
void set_javalink_exchange_pause(bool on);

// When loaded: shutdown, a 500 ms pause, unload. Then nothing is connected or
// blocked any more, so the next connect tries again.
void unload_javalink_library();

}  // namespace kv::hostlink
