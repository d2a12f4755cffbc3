/*
 * Supports the exports' guards and text passing: a caught exception becomes one debug line,
 * outgoing text is copied into lasting buffers, and incoming text is measured within a limit.
 */
#include "kv/unitwin/export_guards.h"

#include <cstring>

#include "kv/unit_state.h"

namespace kv::unitwin::export_detail {

void log_unexpected_failure(std::string_view export_name, std::exception_ptr failure) noexcept {
  try {
    std::string reason = "unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      reason = e.what();
    } catch (...) {
    }
    debug_log(std::string(export_name) + " : FAILED - " + reason);
  } catch (...) {
    // Not even the line could be made.
  }
}

const char* put_text(TextBuffer& buffer, std::string_view text) noexcept {
  // Longer text is cut, not refused: a 10-byte buffer keeps 8 characters and the terminator. The
  // buffer must hold at least two bytes, or the subtraction wraps.
  const std::size_t n = std::min(text.size(), buffer.size() - 2);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = '\0';
  return buffer.data();
}

TextBuffers& text_buffers() {
  static UnitState<TextBuffers> s;
  return *s;
}

std::optional<std::string_view> host_text(const char* text, std::size_t capacity) noexcept {
  if (text == nullptr) return std::nullopt;
  // Looks one character past the limit: with a capacity of 255, a result of 256 means too long,
  // and nothing further is read.
  const std::size_t n = ::strnlen(text, capacity + 1);
  if (n > capacity) return std::nullopt;
  return std::string_view(text, n);
}

}  // namespace kv::unitwin::export_detail
