// The host's side of the connection assistant: keeps each request body and
// answers with a scripted reply body, framed the way the host frames it.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "kv/testing/fake_host.h"

namespace probetest {

using Bytes = std::vector<std::uint8_t>;

class AssistantHost {
 public:
  explicit AssistantHost(kv::testing::FakeHost& host);

  // One reply per request, in order; once they are used up the last repeats.
  void answer(Bytes body) { bodies_.push_back(std::move(body)); }
  const std::vector<Bytes>& request_bodies() const { return requests_; }

  static Bytes reply(std::uint8_t result, std::uint8_t group, std::uint8_t index);
  static Bytes reply_with_speed(std::uint8_t result, std::uint8_t group, std::uint8_t index,
                                std::uint8_t speed, bool delay_on, std::string_view delay);

 private:
  std::deque<Bytes> bodies_;
  Bytes last_;
  std::vector<Bytes> requests_;
};

// Reads the values of a request body in order.
class BodyReader {
 public:
  explicit BodyReader(const Bytes& body) : body_(body) {}
  std::uint8_t byte();
  std::uint16_t word();
  std::string string();
  bool at_end() const { return pos_ >= body_.size(); }

 private:
  const Bytes& body_;
  std::size_t pos_ = 0;
};

}  // namespace probetest
