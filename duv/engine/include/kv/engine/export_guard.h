// The guard of the library's exports: no exception ever leaves an export.
// The body runs inside a handler that catches everything (CommandException,
// EInstructionTimeout and every other exception); a caught one is logged
// with the export's name, sets the exception flag of the host's
// interface-state record, runs the export's own failure step and gives the
// export's failure value.
//
//   extern "C" uint8_t target_halt() {
//     return kv::engine::guarded("target_halt", kFalse, [] { return halt_target(); });
//   }
#pragma once

#include <string>
#include <string_view>

namespace kv::engine {

// Inside a catch handler: the message of the exception being handled.
std::string caught_exception_message() noexcept;
// Inside a catch handler: logs it for the export and sets the exception flag.
void note_caught_exception(std::string_view export_name) noexcept;

template <typename Result, typename Body, typename OnFailure>
Result guarded(std::string_view export_name, Result failure, Body&& body, OnFailure&& on_failure) noexcept {
  try {
    return body();
  } catch (...) {
    note_caught_exception(export_name);
    try {
      on_failure();
    } catch (...) {
    }
    return failure;
  }
}

template <typename Result, typename Body>
Result guarded(std::string_view export_name, Result failure, Body&& body) noexcept {
  return guarded(export_name, failure, static_cast<Body&&>(body), [] {});
}

// For exports without a result.
template <typename Body, typename OnFailure>
void guarded_procedure(std::string_view export_name, Body&& body, OnFailure&& on_failure) noexcept {
  guarded(
      export_name, 0,
      [&] {
        body();
        return 0;
      },
      static_cast<OnFailure&&>(on_failure));
}

template <typename Body>
void guarded_procedure(std::string_view export_name, Body&& body) noexcept {
  guarded_procedure(export_name, static_cast<Body&&>(body), [] {});
}

}  // namespace kv::engine
