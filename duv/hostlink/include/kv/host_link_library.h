// The host-link library kelvane_core3.so, loaded by name on the first connect
// and bound entry by entry: connect, exchange, and the shutdown and unload at
// the end. Where the host's identifier comes from is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::hostlink {

// The identifiers the service is given: 1 to 799 printable ASCII characters
// without blanks. Anything else (cut off, padded, binary) is refused.
inline constexpr std::size_t kMaxHostLinkIdentifierLength = 799;
bool host_link_identifier_acceptable(std::string_view identifier);

// Connected already: true. After a failed load or connect: false until
// unload_javalink_library. Otherwise loads the library (support folder, then
// the system folders), connects with the identifier, registers the event
// callback and says hello.
bool host_link_connect(std::string_view identifier);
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
