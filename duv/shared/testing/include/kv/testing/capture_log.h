// Captures the trace log's callback lines for the life of the object.
#pragma once

#include <string>
#include <vector>

namespace kv::testing {

class CapturingLogSink {
 public:
  // Attaches; the "Callback has been attached!" line is dropped from lines().
  CapturingLogSink();
  ~CapturingLogSink();  // detaches
  // Attaches again (after reset_all_units); the lines so far are dropped.
  void attach();
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }
  bool contains(const std::string& line) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace kv::testing
