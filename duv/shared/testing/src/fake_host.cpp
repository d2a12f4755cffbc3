/*
 * Plays the host for the code under test, with an in-memory settings store and flags that
 * callbacks() wires into the callback table. What the code writes can be read back through
 * setting(), and each call that does not fail is recorded for the test to inspect. The callbacks
 * hold a pointer to this object, so it must outlive their use.
 */
#include "kv/testing/fake_host.h"

#include <cstring>
#include <stdexcept>

#include "kv/kstring.h"

namespace kv::testing {

// Upper-casing makes lookups ignore case, and the newline keeps the pairs "AB","C" and "A","BC"
// apart.
std::string FakeHost::store_key(std::string_view section, std::string_view key) {
  return upper_case(section) + '\n' + upper_case(key);
}

void FakeHost::set_setting(std::string_view section, std::string_view key, std::string value) {
  settings_[store_key(section, key)] = std::move(value);
}

std::optional<std::string> FakeHost::setting(std::string_view section, std::string_view key) const {
  auto it = settings_.find(store_key(section, key));
  if (it == settings_.end()) return std::nullopt;
  return it->second;
}

HostCallbacks FakeHost::callbacks() {
  HostCallbacks c;
  c.log_output = [this](const char* text) {
    output_.emplace_back(text);
    return true;
  };
  c.write_setting = [this](const char* section, const char* key, const char* value) {
    // Thrown before anything is recorded, so a failed write leaves both the call list and the
    // store unchanged.
    if (settings_fail_) throw std::runtime_error("host settings store failed");
    write_calls_.push_back({section, key, value});
    set_setting(section, key, value);
  };
  c.read_setting = [this](const char* section, const char* key, std::int32_t max_length, char* buffer) {
    if (settings_fail_) throw std::runtime_error("host settings store failed");
    read_calls_.push_back({section, key, buffer, max_length});
    std::optional<std::string> value = setting(section, key);
    if (!value) {
      // Otherwise the buffer stays untouched, so the caller's earlier contents remain.
      if (empty_when_absent_) buffer[0] = '\0';
      return;
    }
    std::size_t n = std::min(value->size(), static_cast<std::size_t>(max_length));
    std::memcpy(buffer, value->data(), n);
    // The terminator comes on top of max_length: "hello" with a limit of 3 fills four bytes, so
    // the buffer needs max_length + 1.
    buffer[n] = '\0';
  };
  c.get_folder = [this]() { return folder_.c_str(); };
  c.javalink_connected = [this]() { return javalink_connected_; };
  c.javalink_shutdown = [this]() { ++shutdowns_; };
  c.javalink_exchange = [this](std::uint8_t* reply, std::uint8_t* request) {
    if (responder_) responder_(reply, request);
  };
  c.output_suppressed = [this]() { return output_suppressed_; };
  c.set_exception_flag = [this]() { exception_flag_ = true; };
  return c;
}

void FakeHost::install() { install_host_callbacks(callbacks()); }

}  // namespace kv::testing
