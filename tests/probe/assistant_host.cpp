/*
 * Plays the far end of a request and reply exchange for tests: a responder installed in the fake
 * host records each request body and answers with the next queued one. Static helpers build reply
 * bodies as plain bytes, and a cursor takes recorded request bodies apart again. The responder
 * captures the object's address, so the object must neither move nor be destroyed while the host
 * can still call it.
 */
#include "assistant_host.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace probetest {
namespace {
constexpr std::size_t kHeaderSize = 23;
constexpr std::size_t kBufferSize = 8192;

std::uint32_t be32_at(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
}  // namespace

AssistantHost::AssistantHost(kv::testing::FakeHost& host) {
  host.set_javalink_connected(true);
  host.set_javalink_responder([this](std::uint8_t* reply, const std::uint8_t* request) {
    const std::uint32_t length = std::min<std::uint32_t>(be32_at(request + 3), kBufferSize);
    // A stated length below the 23 header bytes would put the end before the start; raised to 23
    // it gives an empty body.
    requests_.emplace_back(request + kHeaderSize, request + std::max<std::uint32_t>(length, kHeaderSize));
    if (!bodies_.empty()) {
      last_ = bodies_.front();
      bodies_.pop_front();
    }
    const Bytes& body = last_;
    const std::uint32_t total = static_cast<std::uint32_t>(kHeaderSize + body.size());
    std::fill_n(reply, kHeaderSize, 0);
    reply[0] = 0xBB;
    reply[1] = 0x66;
    reply[2] = 0x01;
    for (int i = 0; i < 4; ++i) reply[3 + i] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) reply[7 + i] = static_cast<std::uint8_t>(request[7 + i] ^ 0xFF);
    std::copy(body.begin(), body.end(), reply + kHeaderSize);
  });
}

Bytes AssistantHost::reply(std::uint8_t result, std::uint8_t group, std::uint8_t index) {
  return {0, 17, 0, 2, result, group, index};
}

Bytes AssistantHost::reply_with_speed(std::uint8_t result, std::uint8_t group, std::uint8_t index,
                                      std::uint8_t speed, bool delay_on, std::string_view delay) {
  Bytes body = reply(result, group, index);
  body.push_back(speed);
  body.push_back(delay_on ? 1 : 0);
  body.push_back(static_cast<std::uint8_t>(delay.size()));
  body.insert(body.end(), delay.begin(), delay.end());
  return body;
}

std::uint8_t BodyReader::byte() {
  if (pos_ >= body_.size()) throw std::out_of_range("request body ends");
  return body_[pos_++];
}

std::uint16_t BodyReader::word() {
  // Read in its own statement because the operands of | have no fixed order; 0x01 then 0x2C gives
  // 0x012C.
  const std::uint16_t high = byte();
  return static_cast<std::uint16_t>(high << 8 | byte());
}

std::string BodyReader::string() {
  const std::size_t n = byte();
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(byte()));
  return s;
}

}  // namespace probetest
