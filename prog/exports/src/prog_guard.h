// The guard of the library's exports: no exception leaves an export. A
// caught one sets the exception flag (byte 282) of the host's record and
// writes the error banner to the debug log; the export then returns its
// failure value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/engine/export_guard.h"
#include "kv/flashprog_api.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::prog {

inline constexpr std::uint8_t kFalse = 0;
inline constexpr std::uint8_t kTrue = 1;

constexpr std::uint8_t byte_of(bool value) { return value ? kTrue : kFalse; }

using engine::caught_exception_message;
// Seven debug-log lines: three of 62 "!", the headline, three more.
void log_exception_banner(std::string_view headline) noexcept;
// Inside a catch handler: the flag and "ERROR!!! (" + name + ")!!!!  PROG EXCEPTION OCCURED".
void note_unexpected_exception(std::string_view export_name) noexcept;

template <typename Result, typename Body>
Result guarded(std::string_view export_name, Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    note_unexpected_exception(export_name);
    return failure;
  }
}

template <typename Body>
void guarded_procedure(std::string_view export_name, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    note_unexpected_exception(export_name);
  }
}

}  // namespace kv::prog
