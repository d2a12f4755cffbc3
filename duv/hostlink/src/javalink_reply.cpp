// Checking the host's reply and reading the answer's values.
#include "javalink_state.h"
#include "kv/javalink.h"

namespace kv::hostlink {
namespace {

// The next n body bytes, or nullptr (nothing taken) when they are not there.
const std::uint8_t* take(std::uint32_t n) {
  javalink_detail::JavalinkState& s = javalink_detail::javalink_state();
  if (!s.reply_valid || s.read_position > s.reply_length || s.reply_length - s.read_position < n)
    return nullptr;
  const std::uint8_t* bytes = s.reply.data() + s.read_position;
  s.read_position += n;
  return bytes;
}

// A length byte and that many characters; nullptr (nothing taken) when they are not all there.
const std::uint8_t* take_counted(std::uint8_t& length) {
  javalink_detail::JavalinkState& s = javalink_detail::javalink_state();
  const std::uint32_t start = s.read_position;
  const std::uint8_t* counted = take(1);
  if (counted == nullptr) return nullptr;
  length = counted[0];
  const std::uint8_t* text = take(length);
  if (text == nullptr) s.read_position = start;
  return text;
}

}  // namespace

bool javalink_check_reply() {
  javalink_detail::JavalinkState& s = javalink_detail::javalink_state();
  s.read_position = 0;
  s.reply_length = 0;
  s.reply_valid = false;
  const std::uint8_t* reply = s.reply.data();
  if (reply[0] != kJavalinkReplyMagic[0] || reply[1] != kJavalinkReplyMagic[1] ||
      reply[2] != kJavalinkVersion)
    return false;
  for (std::uint32_t i = kJavalinkSequenceOffset; i < kJavalinkSequenceOffset + 4; ++i)
    if (reply[i] != static_cast<std::uint8_t>(s.request[i] ^ 0xFF)) return false;
  const std::uint32_t length = read_be32(reply + kJavalinkReplyLengthOffset);
  if (length < 11 || length >= kJavalinkBufferSize) return false;
  s.reply_length = length;
  s.read_position = 11;
  s.reply_valid = true;
  // The three unused words must be there: a reply shorter than its header is not one.
  std::uint32_t unused;
  s.reply_valid = javalink_get_long(unused) && javalink_get_long(unused) && javalink_get_long(unused);
  return s.reply_valid;
}

bool javalink_get_byte(std::uint8_t& b) {
  const std::uint8_t* p = take(1);
  b = p != nullptr ? p[0] : 0;
  return p != nullptr;
}

bool javalink_get_word(std::uint16_t& w) {
  const std::uint8_t* p = take(2);
  w = p != nullptr ? read_be16(p) : 0;
  return p != nullptr;
}

bool javalink_get_long(std::uint32_t& l) {
  const std::uint8_t* p = take(4);
  l = p != nullptr ? read_be32(p) : 0;
  return p != nullptr;
}

bool javalink_get_string(ShortStr255& s) {
  std::uint8_t length = 0;
  const std::uint8_t* text = take_counted(length);
  s = text != nullptr ? std::string_view(reinterpret_cast<const char*>(text), length) : std::string_view();
  return text != nullptr;
}

bool javalink_get_text(std::string& s) {
  std::uint8_t length = 0;
  const std::uint8_t* text = take_counted(length);
  if (text != nullptr)
    s.assign(reinterpret_cast<const char*>(text), length);
  else
    s.clear();
  return text != nullptr;
}

bool javalink_get_boolean(bool& b) {
  std::uint8_t byte = 0;
  const bool got = javalink_get_byte(byte);
  b = byte != 0;
  return got;
}

}  // namespace kv::hostlink
