// Console lines captured from several threads (the server's client threads).
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kv/gdbserver/console.h"

namespace kv::gdbserver::testing {

// Collects console output under one mutex, so server threads can write while a test searches. Text
// written without a line end waits in pending_ and becomes the start of the next line, which is
// when the searches can first find it.
class LockedConsole final : public ConsoleSink {
 public:
  LockedConsole() : installed_(*this) {}
  void write_line(std::string_view line) override {
    const std::lock_guard lock(mutex_);
    lines_.push_back(pending_ + std::string(line));
    pending_.clear();
  }
  void write_text(std::string_view text) override {
    const std::lock_guard lock(mutex_);
    pending_ += text;
  }
  bool printed(std::string_view line) {
    const std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  bool printed_containing(std::string_view part) {
    const std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::string pending_;
  // Declared last, so it is constructed after the mutex and the buffers and destroyed before them.
  ScopedConsoleSink installed_;
};

}  // namespace kv::gdbserver::testing
