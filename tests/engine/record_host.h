// The C records a host hands to init_interface, with every callback slot
// leading to a FakeHost: output lines, settings, folder and Java link land
// where the fake host keeps them, while the library sees exactly what a C
// host gives it. One RecordHost at a time.
#pragma once

#include <functional>
#include <string_view>

#include "kv/host_records.h"
#include "kv/host_services.h"
#include "kv/testing/fake_host.h"

namespace enginetest {

class RecordHost {
 public:
  explicit RecordHost(kv::testing::FakeHost& host, std::string_view device_name = "KVM4");
  ~RecordHost();
  RecordHost(const RecordHost&) = delete;
  RecordHost& operator=(const RecordHost&) = delete;

  callback_struct_type* callbacks() { return &callbacks_; }
  vesk_data_struct& state() { return state_; }
  device_struct_type& device() { return device_; }
  void set_device_name(std::string_view name);
  // Called with every output line, and before every Java-link request reaches the fake host.
  void on_output(std::function<void(const char* text)> observer) { output_observer_ = std::move(observer); }
  void on_exchange(std::function<void()> observer) { exchange_observer_ = std::move(observer); }

 private:
  static RecordHost* current_;
  kv::HostCallbacks host_;
  std::function<void(const char*)> output_observer_;
  std::function<void()> exchange_observer_;
  device_struct_type device_{};
  vesk_data_struct state_{};
  callback_struct_type callbacks_{};
};

}  // namespace enginetest
