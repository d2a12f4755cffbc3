// Building a Java-link request: header, then the values in order.
#include <algorithm>

#include "javalink_state.h"
#include "kv/javalink.h"

namespace kv::hostlink {

// Starts over in the shared buffer, dropping any request not yet sent. The header takes 3 + 5 * 4
// = 23 bytes, so the first value lands at offset 23.
void javalink_begin_request() {
  javalink_detail::javalink_state().write_position = 0;
  javalink_put_byte(kJavalinkRequestMagic[0]);
  javalink_put_byte(kJavalinkRequestMagic[1]);
  javalink_put_byte(kJavalinkVersion);
  // Length, sequence and session are filled in at transmit.
  for (int i = 0; i < 5; ++i) javalink_put_long(0);
}

// Once full, the position stays at kJavalinkBufferSize, which KV_Javalink_Transmit refuses.
// Callers can therefore put a whole request without checking each result.
bool javalink_put_byte(std::uint8_t b) {
  javalink_detail::JavalinkState& s = javalink_detail::javalink_state();
  if (s.write_position >= kJavalinkBufferSize) return false;
  s.request[s.write_position++] = b;
  return true;
}

// High byte first: 0x1234 is stored as 12 34.
bool javalink_put_word(std::uint16_t w) {
  return javalink_put_byte(static_cast<std::uint8_t>(w >> 8)) &&
         javalink_put_byte(static_cast<std::uint8_t>(w));
}

bool javalink_put_long(std::uint32_t l) {
  return javalink_put_word(static_cast<std::uint16_t>(l >> 16)) &&
         javalink_put_word(static_cast<std::uint16_t>(l));
}

// The length must fit its single byte, so a text of 300 characters is sent as its first 255.
bool javalink_put_string(std::string_view s) {
  const std::size_t length = std::min<std::size_t>(s.size(), 255);
  if (!javalink_put_byte(static_cast<std::uint8_t>(length))) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!javalink_put_byte(static_cast<std::uint8_t>(s[i]))) return false;
  return true;
}

bool javalink_put_boolean(bool b) { return javalink_put_byte(b ? 0xFF : 0x00); }

}  // namespace kv::hostlink
