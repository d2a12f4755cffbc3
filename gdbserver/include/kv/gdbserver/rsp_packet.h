// The text of one remote-protocol packet: its check, checksum, escapes and
// the framing of a reply. Pure functions on bytes; no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::gdbserver {

// One reply as the connection frames it: acknowledgement, payload, checksum.
struct GdbPacket {
  std::string acknowledgement;
  std::string data;  // empty: the protocol's empty reply
  std::uint8_t checksum = 0;
};

// "$", "-" or "+" first and "#" third from the end, then two hex digits; the
// failed tests are reported at level 4.
bool check_packet(std::string_view packet);
// Between "$" and the "#" three characters from the end; the packet must
// have passed check_packet.
std::string_view packet_payload(std::string_view packet);
// The last two characters as hex, 0 when they are not hex digits.
std::uint8_t packet_checksum(std::string_view packet);
std::uint8_t compute_checksum(std::string_view text);
bool checksum_matches(std::string_view payload, std::uint8_t value);
// Each "}" dropped and the byte after it XOR 0x20; a "}" at the very end is dropped.
std::string unescape_payload(std::string_view payload);
// The binary form of data in a reply: "#", "$", "}" and "*" as "}" + byte XOR 0x20.
std::string escape_binary(std::string_view data);
// Two upper-case hex digits.
std::string byte_to_hex(std::uint8_t value);
// acknowledgement + "$" + data + "#" + checksum as two lower-case hex digits.
std::string frame_reply(const GdbPacket& reply);

}  // namespace kv::gdbserver
