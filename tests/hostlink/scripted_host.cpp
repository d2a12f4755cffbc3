/*
 * Keeps each Java-link request it is handed and writes back a reply built from the settings in
 * force at that moment. Constructing a ScriptedHost routes the fake host's exchange to reply, so a
 * test sets its answer before the transmit and looks at the requests afterwards. The free
 * functions spell out body bytes for answers and expected requests.
 */
#include "scripted_host.h"

#include <algorithm>
#include <cstring>

namespace hostlink_test {

Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The count is a single byte, so text must not exceed 255 characters; 300 would be written as 44.
Bytes counted(std::string_view text) {
  Bytes bytes;
  bytes.push_back(static_cast<std::uint8_t>(text.size()));
  for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

ScriptedHost::ScriptedHost(kv::testing::FakeHost& host) {
  host.set_javalink_connected(true);
  // The responder holds this, so the object must stay alive and in place while requests can
  // arrive.
  host.set_javalink_responder(
      [this](std::uint8_t* reply, const std::uint8_t* request) { this->reply(reply, request); });
  host.install();
}

Bytes ScriptedHost::last_body() const {
  if (requests_.empty() || requests_.back().size() < 23) return {};
  return Bytes(requests_.back().begin() + 23, requests_.back().end());
}

void ScriptedHost::reply(std::uint8_t* reply, const std::uint8_t* request) {
  const std::uint32_t length = (std::uint32_t{request[3]} << 24) | (std::uint32_t{request[4]} << 16) |
                               (std::uint32_t{request[5]} << 8) | request[6];
  requests_.emplace_back(request, request + std::min<std::uint32_t>(length, 8192));
  if (silent_) return;
  Bytes bytes = header_;
  const Bytes total = be32(has_length_ ? length_ : static_cast<std::uint32_t>(23 + body_.size()));
  bytes.insert(bytes.end(), total.begin(), total.end());
  Bytes sequence = sequence_;
  // Inverts the request's own number, so 00 00 00 01 is answered with FF FF FF FE.
  if (sequence.empty())
    for (int i = 7; i < 11; ++i) sequence.push_back(static_cast<std::uint8_t>(~request[i]));
  bytes.insert(bytes.end(), sequence.begin(), sequence.end());
  // Fills header bytes 11 to 22; the body starts at 23.
  bytes.insert(bytes.end(), 12, 0x00);
  bytes.insert(bytes.end(), body_.begin(), body_.end());
  std::memcpy(reply, bytes.data(), std::min<std::size_t>(bytes.size(), 8192));
}

}  // namespace hostlink_test
