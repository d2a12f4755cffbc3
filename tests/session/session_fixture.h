// A session's surroundings for one test: every unit reset, a fake host that
// collects the output lines, the trace log captured, and a folder to write
// description and algorithm files into.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kv/testing/capture_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::session::testing {

class SessionFixture {
 public:
  SessionFixture() {
    sandbox.host.install();
    log.attach();
  }

  // Some output line to the host holds the text.
  bool host_said(std::string_view text) const {
    const auto& lines = sandbox.host.output();
    return std::any_of(lines.begin(), lines.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  bool logged(std::string_view text) const {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  bool logged_at_end(std::string_view text) const {
    return std::any_of(log.lines().begin(), log.lines().end(),
                       [text](const std::string& line) { return line.ends_with(text); });
  }

  kv::testing::SharedSandbox sandbox;
  kv::testing::CapturingLogSink log;
  kv::testing::TempDir dir;
};

// Fields of a packed record read by byte offset, as another library would.
inline std::string text_at(const void* record, std::size_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
  return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
}
// A field of a packed record by value: a reference to it may be misaligned.
template <typename T>
T field_value(T field) {
  return field;
}
template <typename T>
T value_at(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(record) + offset, sizeof value);
  return value;
}

}  // namespace kv::session::testing
