// The frames around every export's routine. The command guard turns a
// failed command into HS_ERROR 0 and the result 0; the catch-all guard
// gives the export's failure value. Neither lets anything leave the export.
#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "kv/command_exception.h"
#include "kv/trace_log.h"
#include "kv/unitwin/cable_link.h"

namespace kv::unitwin::export_detail {

// A failure other than the command's own is a fault of the library: it is
// logged, and the export answers as for a failed command.
void log_unexpected_failure(std::string_view export_name, std::exception_ptr failure) noexcept;

// Guard C for an export without a result.
template <typename Body>
void command_guard(std::string_view export_name, Body&& body) noexcept {
  try {
    body();
  } catch (const CommandException&) {
    set_HS_ERROR(0);
  } catch (...) {
    log_unexpected_failure(export_name, std::current_exception());
    set_HS_ERROR(0);
  }
}

// Guard C for an export with a result: 0 when the command failed, also when
// a probe script failed without an exception (HS_ERROR 0 afterwards).
template <typename R, typename Body>
R command_guard_result(std::string_view export_name, Body&& body) noexcept {
  std::optional<R> result;
  command_guard(export_name, [&] { result = static_cast<R>(body()); });
  return result && HS_ERROR() != 0 ? *result : R{};
}

enum class OnFailure : bool { keep_link, fail_link };

// Guard E: every failure gives `failure`, and with fail_link HS_ERROR 0.
template <typename R, typename Body>
R catch_all_guard(R failure, OnFailure on_failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (on_failure == OnFailure::fail_link) set_HS_ERROR(0);
    return failure;
  }
}

template <typename Body>
void catch_all_guard(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// The 256-byte text buffers of the results: at most 254 characters and the
// terminating NUL.
using TextBuffer = std::array<char, 256>;
const char* put_text(TextBuffer& buffer, std::string_view text) noexcept;

struct TextBuffers {
  TextBuffer port_text{};  // get_port_descriptor, get_usb_port_device_serial_number
  TextBuffer short_port_text{};
  TextBuffer hardware_line{};
};
TextBuffers& text_buffers();

// A host's text of at most `capacity` characters; nothing for a null
// pointer or a longer text.
std::optional<std::string_view> host_text(const char* text, std::size_t capacity) noexcept;

}  // namespace kv::unitwin::export_detail
