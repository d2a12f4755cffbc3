// The Java link: requests from the libraries to the IDE host's user interface
// (message boxes, input queries, the connection assistant, firmware-update
// questions) and the host's answers, one request at a time.
//
//   kv::javalink_begin_request();
//   kv::javalink_put_word(4);
//   kv::javalink_put_word(1);
//   ...
//   std::uint16_t answer;
//   if (kv::KV_Javalink_Transmit() && kv::javalink_get_word(answer)) ...
//
// How a request reaches the host is chosen by the consuming library through
// the object library it links (exactly one):
//   kvhostlink_via_host   the host's Java-link callbacks (debugcore)
//   kvhostlink_via_core3  the host-link library kelvane_core3.so, with the
//                         host's identifier taken from the shared probe
//                         registry (sessionlib)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::hostlink {

// True when the host's Java side is connected (the core3 variant connects here).
bool javalink_active();

// Starts a new request (the previous one is dropped): the 23-byte header.
void javalink_begin_request();
// Append one value; false once the 8192-byte buffer is full (the bytes of
// the value that still fitted stay).
bool javalink_put_byte(std::uint8_t b);
bool javalink_put_word(std::uint16_t w);
bool javalink_put_long(std::uint32_t l);
// One length byte and at most 255 characters.
bool javalink_put_string(std::string_view s);
bool javalink_put_boolean(bool b);

// Numbers the request, hands it to the host and checks the reply; true when
// a valid reply is ready to be read.
bool KV_Javalink_Transmit();
// Validates the reply buffer against the last request and positions the
// reader at the start of the answer body.
bool javalink_check_reply();

// Take the next value of the reply body; false, with 0 / empty / false, when
// the reply is not valid or the value would run past the reply's length.
bool javalink_get_byte(std::uint8_t& b);
bool javalink_get_word(std::uint16_t& w);
bool javalink_get_long(std::uint32_t& l);
bool javalink_get_string(ShortStr255& s);
bool javalink_get_text(std::string& s);
bool javalink_get_boolean(bool& b);

}  // namespace kv::hostlink
