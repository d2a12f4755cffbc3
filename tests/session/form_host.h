// The IDE host behind the stand-in kelvane_core3.so: the session's Java link
// connects to it through a real shared probe registry, it answers the
// options form from a script, and it keeps the requests it was sent, which
// the test decodes field by field as the host would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/testing/registry_sandbox.h"

namespace kv::session::testing {

// Request and answer bodies: numbers high byte first, texts as a length
// byte and their characters, booleans 0xFF or 0x00.
class BodyWriter {
 public:
  BodyWriter& word(std::uint16_t w) {
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    bytes.push_back(static_cast<std::uint8_t>(w));
    return *this;
  }
  BodyWriter& byte(std::uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  BodyWriter& text(const std::string& t) {
    bytes.push_back(static_cast<std::uint8_t>(t.size()));
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
  BodyWriter& flag(bool b) { return byte(b ? 0xFF : 0x00); }
  std::vector<std::uint8_t> bytes;
};

// The form as the host reads it.
struct FormRequest {
  std::uint16_t word1 = 0, word2 = 0;
  std::uint8_t page = 0;
  std::string status;
  bool erase_without_asking = false;
  std::uint8_t algorithm_index = 0;
  std::vector<std::string> alternatives;
  std::string own_algorithm;
  bool use_own = false, auto_sync = false, do_trim = false;
  std::vector<std::string> trim_texts;  // low, high, value, requested
  bool custom_trim = false;
  struct Range {
    bool active = false;
    std::string start, end;
  };
  std::vector<Range> preserve;  // 1..3 at 0..2
  bool partition_capable = false, eeprom_active = false;
  std::string eeprom_start, eeprom_end;
  std::vector<std::string> messages;  // 12
  bool programming_dialog = false, partition_supported = false, do_partitioning = false;
  std::string partition_parameter;
  std::vector<std::string> captions;  // 3
  bool complete = false;              // every field was there, nothing after them
};
FormRequest decode_form(const std::vector<std::uint8_t>& body);

class FormHost {
 public:
  FormHost();
  ~FormHost();
  FormHost(const FormHost&) = delete;
  FormHost& operator=(const FormHost&) = delete;

  bool ready() const;
  void queue_answer(const std::vector<std::uint8_t>& body);
  void queue_no_reply();
  int exchanges() const;
  // The body of request `index` (from 0).
  std::vector<std::uint8_t> request_body(int index) const;

 private:
  kv::testing::RegistrySandbox registry_;
  void* handle_ = nullptr;
};

}  // namespace kv::session::testing
