// The frame around every guarded export of the session library: the API
// lock, the library-wide in-routine flag that refuses a call arriving from
// inside another export, and the guard that turns any exception into the
// two host status lines and the export's failure answer.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/api_lock.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::sessionlib {

inline constexpr std::uint8_t kFalse = 0;
inline constexpr std::uint8_t kTrue = 1;
inline constexpr std::uint32_t kMemNoAccess = 1;
inline constexpr std::uint32_t kTargetStateNoChange = 9;

constexpr std::uint8_t byte_of(bool value) { return value ? kTrue : kFalse; }

bool in_routine();
void set_in_routine(bool on);

// Whether an export refuses a call while the flag is set, only marks
// itself inside, or leaves the flag alone.
enum class Reentry { none, check, set };

struct ExportFrame {
  std::uint32_t kv_number;
  Reentry reentry;
  // The name of the IGNORED line (exports marked check).
  std::string_view ignored_name = {};
  // Goes in brackets after the number of the exception warning.
  std::string_view exception_detail = {};
  // Runs after the re-entry check, before the flag is set.
  void (*before_body)() = nullptr;
};

// Inside a catch handler: "EXCEPTION OCCURED!!!!!" to the debug log and the
// two status lines to the host. `detail` goes in brackets after the number.
void report_caught_exception(std::uint32_t kv_number, std::string_view detail = {}) noexcept;
// The debug-log line of a refused call.
void log_ignored(std::string_view name) noexcept;

// Sets the in-routine flag for the body's run, cleared on every way out.
class InRoutineMark {
 public:
  explicit InRoutineMark(bool active) : active_(active) {
    if (active_) set_in_routine(true);
  }
  ~InRoutineMark() {
    if (active_) set_in_routine(false);
  }
  InRoutineMark(const InRoutineMark&) = delete;
  InRoutineMark& operator=(const InRoutineMark&) = delete;

 private:
  bool active_;
};

// Runs `body` inside the frame. A checking export that is refused runs
// `on_refused` (which gives the re-entry answer); a caught exception runs
// `on_failure` (which gives the failure answer).
template <typename Body, typename OnRefused, typename OnFailure>
auto run_framed(const ExportFrame& frame, Body&& body, OnRefused&& on_refused,
                OnFailure&& on_failure) noexcept -> decltype(body()) {
  ApiLockSection lock;
  try {
    if (frame.reentry == Reentry::check && in_routine()) {
      log_ignored(frame.ignored_name);
      return on_refused();
    }
    if (frame.before_body != nullptr) frame.before_body();
    InRoutineMark mark(frame.reentry != Reentry::none);
    return body();
  } catch (...) {
    report_caught_exception(frame.kv_number, frame.exception_detail);
    try {
      return on_failure();
    } catch (...) {
      return decltype(body()){};
    }
  }
}

// The common case: fixed answers for refusal and failure.
template <typename Result, typename Body>
Result framed(const ExportFrame& frame, Result refused, Result failure, Body&& body) noexcept {
  return run_framed(
      frame, [&]() -> Result { return body(); }, [&] { return refused; }, [&] { return failure; });
}

// Exports without a result.
template <typename Body, typename OnRefusedOrFailed>
void framed_procedure(const ExportFrame& frame, Body&& body,
                      OnRefusedOrFailed&& on_refused_or_failed) noexcept {
  run_framed(
      frame,
      [&] {
        body();
        return 0;
      },
      [&] {
        on_refused_or_failed();
        return 0;
      },
      [&] {
        on_refused_or_failed();
        return 0;
      });
}

}  // namespace kv::sessionlib
