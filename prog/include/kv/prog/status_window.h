// The status window: a window the host shows on the library's request over
// the host link, with the running status line and an Abort button. Each
// request is words 20 and 1, the operation byte (0 show, 1 line or message,
// 2 hide, 3 poll) and its fields; a failed transmit or a missing answer
// counts as false and changes no flag.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::prog {

enum class StatusWindowKind : std::uint8_t { line = 0, message_box = 1 };

inline constexpr std::uint16_t kStatusWindowRequest = 20;
inline constexpr std::uint16_t kStatusWindowVersion = 1;
inline constexpr std::string_view kStatusWindowCaption = "Running programming script ...";
inline constexpr std::int64_t kAbortPollIntervalMicroseconds = 1'000'000;

// Does nothing while shown; true when the host shows it.
bool show_status_window();
// A line (texts: the line, the caption, a blank) or a message box (texts:
// first, second, second). Nothing and false while hidden; an answered
// "close" of a message box hides the window.
bool status_window_message(StatusWindowKind kind, bool flag, std::string_view first, std::string_view second);
bool hide_status_window();
// At most one request a second; true without asking in between and while
// hidden. An Abort hides the window, raises the first two abort requests,
// leaves key code 27 pending and sets the error code 1.
bool poll_status_window();
bool status_window_shown();

}  // namespace kv::prog
