// A host for tests: a settings store (sections and keys without regard to
// case), a folder text, captured output lines and a scripted host link,
// handed to the shared units as HostCallbacks.
//
//   kv::testing::FakeHost host;
//   host.set_folder("/opt/ide/plugins/x/lib.so");
//   host.install();
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kv/host_services.h"

namespace kv::testing {

class FakeHost {
 public:
  FakeHost() = default;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Callbacks that reach this object; it must outlive their use.
  HostCallbacks callbacks();
  void install();

  void set_folder(std::string folder) { folder_ = std::move(folder); }
  void set_setting(std::string_view section, std::string_view key, std::string value);
  std::optional<std::string> setting(std::string_view section, std::string_view key) const;
  // A read of a key the store lacks empties the buffer instead of leaving the default.
  void set_answer_empty_when_absent(bool on) { empty_when_absent_ = on; }
  // Settings reads and writes throw std::runtime_error.
  void set_settings_fail(bool on) { settings_fail_ = on; }
  void set_output_suppressed(bool on) { output_suppressed_ = on; }

  // Every text handed to the log-output callback, exactly as received.
  const std::vector<std::string>& output() const { return output_; }
  void clear_output() { output_.clear(); }
  // What the read callback received last (section, key, limit, buffer text on entry).
  struct ReadCall {
    std::string section, key, buffer_on_entry;
    std::int32_t limit = 0;
  };
  const std::vector<ReadCall>& read_calls() const { return read_calls_; }
  struct WriteCall {
    std::string section, key, value;
  };
  const std::vector<WriteCall>& write_calls() const { return write_calls_; }

  bool exception_flag() const { return exception_flag_; }
  void set_javalink_connected(bool on) { javalink_connected_ = on; }
  // Answers an exchange: gets the request, fills the reply (both 8192 bytes).
  void set_javalink_responder(
      std::function<void(std::uint8_t* reply, const std::uint8_t* request)> responder) {
    responder_ = std::move(responder);
  }
  int javalink_shutdowns() const { return shutdowns_; }

 private:
  static std::string store_key(std::string_view section, std::string_view key);
  std::string folder_;
  std::map<std::string, std::string> settings_;
  bool empty_when_absent_ = false;
  bool settings_fail_ = false;
  bool output_suppressed_ = false;
  bool exception_flag_ = false;
  bool javalink_connected_ = false;
  int shutdowns_ = 0;
  std::function<void(std::uint8_t*, const std::uint8_t*)> responder_;
  std::vector<std::string> output_;
  std::vector<ReadCall> read_calls_;
  std::vector<WriteCall> write_calls_;
};

}  // namespace kv::testing
