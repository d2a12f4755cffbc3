/*
 * Checks, takes apart and builds the "$data#checksum" frames of the GDB remote protocol.
 * check_packet has to accept a packet before packet_payload and packet_checksum index into it,
 * since they do not test the size themselves. Escaping and unescaping are separate steps on the
 * payload.
 */
#include "kv/gdbserver/rsp_packet.h"

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"

namespace kv::gdbserver {
namespace {

constexpr char kEscape = '}';
constexpr std::uint8_t kEscapeXor = 0x20;

// These characters have a meaning of their own in the protocol: frame end, frame start, escape and
// run-length marker.
bool needs_escape(char c) { return c == '#' || c == '$' || c == '}' || c == '*'; }

}  // namespace

bool check_packet(std::string_view packet) {
  if (packet.size() < 3) {
    write_message(MessageLevel::error, "Packet Length is too short:" + std::string(packet));
    return false;
  }
  const char first = packet.front();
  const bool starts_well = first == '$' || first == '-' || first == '+';
  // Does not return yet, so a wrong delimiter is reported as well; the last statement still
  // refuses the packet.
  if (!starts_well) write_message(MessageLevel::error, "Packet starts with" + std::string(1, first));
  const char delimiter = packet[packet.size() - 3];
  if (delimiter != '#') {
    write_message(MessageLevel::error, "Packet checksum delimiter error: " + std::string(1, delimiter) +
                                           " Length=" + std::to_string(packet.size()));
    return false;
  }
  return starts_well && hex_digit_value(packet[packet.size() - 2]) >= 0 &&
         hex_digit_value(packet[packet.size() - 1]) >= 0;
}

// An accepted packet has at least four characters, as its first cannot also be the '#', so the
// size does not underflow. "$g#67" yields "g".
std::string_view packet_payload(std::string_view packet) { return packet.substr(1, packet.size() - 4); }

std::uint8_t packet_checksum(std::string_view packet) {
  const int high = hex_digit_value(packet[packet.size() - 2]);
  const int low = hex_digit_value(packet[packet.size() - 1]);
  // 0 is also a valid checksum, so the result alone does not reveal bad digits.
  if (high < 0 || low < 0) return 0;
  return static_cast<std::uint8_t>(high << 4 | low);
}

// The sum wraps at 256; "OK" gives 4F + 4B = 9A in hex.
std::uint8_t compute_checksum(std::string_view text) {
  std::uint8_t sum = 0;
  for (const char c : text) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

bool checksum_matches(std::string_view payload, std::uint8_t value) {
  return compute_checksum(payload) == value;
}

std::string unescape_payload(std::string_view payload) {
  std::string text;
  text.reserve(payload.size());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] != kEscape) {
      text += payload[i];
      continue;
    }
    // '}' followed by 03 becomes '#', since 03 ^ 20 = 23 in hex. An escape at the very end has
    // nothing to change and is dropped.
    if (++i < payload.size()) text += static_cast<char>(payload[i] ^ kEscapeXor);
  }
  return text;
}

std::string escape_binary(std::string_view data) {
  std::string text;
  text.reserve(data.size());
  for (const char c : data) {
    if (!needs_escape(c)) {
      text += c;
      continue;
    }
    text += kEscape;
    text += static_cast<char>(c ^ kEscapeXor);
  }
  return text;
}

std::string byte_to_hex(std::uint8_t value) {
  return upper_hex_of_bytes({reinterpret_cast<const char*>(&value), 1});
}

// The checksum is taken from the reply as it stands, so it must already match the data: "+", "OK"
// and 9A give "+$OK#9a".
std::string frame_reply(const GdbPacket& reply) {
  return reply.acknowledgement + "$" + reply.data + "#" +
         lower_hex_of_bytes({reinterpret_cast<const char*>(&reply.checksum), 1});
}

}  // namespace kv::gdbserver
