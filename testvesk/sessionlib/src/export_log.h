// The debug-log lines of the exports, written only while the log is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::sessionlib {

inline void export_log(std::string_view line) {
  if (debug_log_active()) debug_log(line);
}

inline std::string result_text(std::uint8_t answer) { return answer != 0 ? "true" : "false"; }
// "<name>: result = true" / "... = false".
inline void log_result(std::string_view name, std::uint8_t answer) {
  export_log(std::string(name) + ": result = " + result_text(answer));
}
// The first at most 16 bytes, each as two hex digits and a blank.
// A host buffer's text on entry, read no further than its size.
std::string bounded_text(const char* buffer, std::uint32_t size);
std::string dump_bytes(const std::uint8_t* buffer, std::uint32_t count);

}  // namespace kv::sessionlib
