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
  void write_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;

 private:
  ScopedConsoleSink installed_;
};

}  // namespace kv::gdbserver::testing
