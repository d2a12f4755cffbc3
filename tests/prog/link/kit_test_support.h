// What the driver-kit tests share: the stand-in kit, a clock that the kit's
// thread may read while the caller waits, and the records the start took.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kv/time_base.h"
#include "kv/usb/usb_device_record.h"
#include "standin_control.h"

namespace kvtest {

// Sleeps move the time at once; on the test's thread they also wait in real
// time while the kit's thread still has devices to report (at most 2 s), as
// a real wait of the start gives the kit its time. The kit's own sleeps (the
// attach delays) only move the time.
class SharedFakeClock final : public kv::Clock {
 public:
  explicit SharedFakeClock(std::function<bool()> kit_busy) : kit_busy_(std::move(kit_busy)) {}
  std::int64_t now_microseconds() override { return now_.load(); }
  void idle(std::int64_t remaining) override { now_ += remaining > 0 ? remaining : 1; }
  void sleep_microseconds(std::int64_t microseconds) override {
    if (microseconds > 0) now_ += microseconds;
    if (std::this_thread::get_id() != caller_) return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (kit_busy_() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  std::int64_t now() const { return now_.load(); }

 private:
  std::function<bool()> kit_busy_;
  std::thread::id caller_ = std::this_thread::get_id();
  std::atomic<std::int64_t> now_{1'000'000};
};

inline std::vector<std::string> serials_of(const kv::usb::wdusbDeviceObjectArray& list) {
  std::vector<std::string> serials;
  for (std::int32_t i = 1; i <= list.count; ++i) serials.push_back(list.entries[i].serial.str());
  return serials;
}

inline const kv::usb::wdusbDeviceObject* find_serial(const kv::usb::wdusbDeviceObjectArray& list,
                                                     const std::string& serial) {
  for (std::int32_t i = 1; i <= list.count; ++i)
    if (list.entries[i].serial.str() == serial) return &list.entries[i];
  return nullptr;
}

// The host's output lines as the status lines written: without the class
// character and the line end.
inline std::vector<std::string> status_lines(const std::vector<std::string>& output) {
  std::vector<std::string> lines;
  for (const std::string& line : output) {
    std::string text = line.starts_with("U") ? line.substr(1) : line;
    if (text.ends_with("\n")) text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

}  // namespace kvtest
