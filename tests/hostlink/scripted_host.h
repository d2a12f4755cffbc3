// A host that answers Java-link requests the way the IDE does: it keeps each
// request it got and replies with a header for that request and a chosen body.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "kv/testing/fake_host.h"

namespace hostlink_test {

using Bytes = std::vector<std::uint8_t>;

// Body value encodings, written out by hand.
Bytes be16(std::uint16_t v);
Bytes be32(std::uint32_t v);
Bytes counted(std::string_view text);
Bytes join(std::initializer_list<Bytes> parts);

class ScriptedHost {
 public:
  explicit ScriptedHost(kv::testing::FakeHost& host);

  void answer(Bytes body) { body_ = std::move(body); }
  // Overrides of the reply header (for malformed replies).
  void set_length(std::uint32_t length) {
    length_ = length;
    has_length_ = true;
  }
  void set_header(std::uint8_t b0, std::uint8_t b1, std::uint8_t version) { header_ = {b0, b1, version}; }
  void set_inverted_sequence(Bytes four) { sequence_ = std::move(four); }
  void set_silent(bool on) { silent_ = on; }  // leaves the reply as it came

  // Every request received, cut to the length in its header.
  const std::vector<Bytes>& requests() const { return requests_; }
  // The body of the last request (after the 23-byte header).
  Bytes last_body() const;

 private:
  void reply(std::uint8_t* reply, const std::uint8_t* request);
  Bytes body_;
  Bytes header_{0xBB, 0x66, 0x01};
  Bytes sequence_;
  std::uint32_t length_ = 0;
  bool has_length_ = false;
  bool silent_ = false;
  std::vector<Bytes> requests_;
};

}  // namespace hostlink_test
