/*
 * Fills a C callback record with lambdas that pass each call on to a FakeHost's own callbacks. The
 * lambdas capture nothing, so they find their object through the static current_, which the
 * constructor sets and the destructor clears. A callback made after destruction would therefore go
 * through a null pointer. Observers run before the call they watch is forwarded.
 */
#include "record_host.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

RecordHost* RecordHost::current_ = nullptr;

RecordHost::RecordHost(kv::testing::FakeHost& host, std::string_view device_name) : host_(host.callbacks()) {
  current_ = this;
  set_device_name(device_name);
  state_.device = &device_;
  callbacks_.log_output = [](const char* text) -> std::uint8_t {
    if (current_->output_observer_) current_->output_observer_(text);
    return current_->host_.log_output(text);
  };
  callbacks_.write_setting = [](const char* section, const char* key, const char* value) {
    current_->host_.write_setting(section, key, value);
  };
  callbacks_.read_setting = [](const char* section, const char* key, std::int32_t max_length, char* buffer) {
    current_->host_.read_setting(section, key, max_length, buffer);
  };
  callbacks_.get_folder = [] { return current_->host_.get_folder(); };
  callbacks_.javalink_connected = []() -> std::uint8_t { return current_->host_.javalink_connected(); };
  callbacks_.javalink_shutdown = [] { current_->host_.javalink_shutdown(); };
  callbacks_.javalink_exchange = [](std::uint8_t* reply, std::uint8_t* request) {
    if (current_->exchange_observer_) current_->exchange_observer_();
    current_->host_.javalink_exchange(reply, request);
  };
  callbacks_.vesk_data_struct_ptr = &state_;
}

RecordHost::~RecordHost() { current_ = nullptr; }

void RecordHost::set_device_name(std::string_view name) {
  // A longer name is cut to the field. No terminator is written and old bytes past the end stay,
  // so length alone bounds the name: 4 for "KVM4".
  const std::size_t n = std::min(name.size(), sizeof device_.device_name.text);
  std::memcpy(device_.device_name.text, name.data(), n);
  device_.device_name.length = static_cast<std::uint8_t>(n);
}

}  // namespace enginetest
