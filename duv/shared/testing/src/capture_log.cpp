/*
 * Keeps each debug output line in a vector for tests to search, from construction until the
 * destructor detaches.
 */
#include "kv/testing/capture_log.h"

#include <algorithm>

#include "kv/trace_log.h"

namespace kv::testing {

CapturingLogSink::CapturingLogSink() { attach(); }

void CapturingLogSink::attach() {
  attach_debug_output([this](const char* line) { lines_.emplace_back(line); });
  // Clearing after attaching also drops any line delivered during the attach itself.
  lines_.clear();
}

CapturingLogSink::~CapturingLogSink() { detach_debug_output(); }

bool CapturingLogSink::contains(const std::string& line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

}  // namespace kv::testing
