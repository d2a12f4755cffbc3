// Console lines captured for one test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kv/gdbserver/console.h"

namespace kv::gdbserver::testing {

class CaptureConsole final : public ConsoleSink {
 public:
  CaptureConsole() : installed_(*this) {}
  // Text held back by write_text goes in front: write_text("a") then write_line("b") stores "ab".
  void write_line(std::string_view line) override {
    lines.push_back(pending_ + std::string(line));
    pending_.clear();
  }
  void write_text(std::string_view text) override { pending_ += text; }
  std::vector<std::string> lines;

 private:
  std::string pending_;
  // Declared last, so it is built after the strings and destroyed before them.
  ScopedConsoleSink installed_;
};

}  // namespace kv::gdbserver::testing
