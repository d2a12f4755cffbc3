// What the driver-kit tests share: the stand-in kit, a clock that the kit's
// thread may read while the caller waits, and the records the start took.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kv/time_base.h"
#include "kv/usb/usb_device_record.h"
#include "standin_control.h"

namespace kvtest {

// Sleeps move the time at once and give the kit's thread a moment of real time.
class SharedFakeClock final : public kv::Clock {
 public:
  std::int64_t now_microseconds() override { return now_.load(); }
  void idle(std::int64_t remaining) override { now_ += remaining > 0 ? remaining : 1; }
  void sleep_microseconds(std::int64_t microseconds) override {
    if (microseconds > 0) now_ += microseconds;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  std::int64_t now() const { return now_.load(); }

 private:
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
