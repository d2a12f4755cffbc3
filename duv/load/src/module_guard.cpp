/*
 * Calls a module routine inside a catch-all, so that an exception becomes a status line and, in
 * run_module_routine(), a load error code.
 */
#include "module_guard.h"

#include <string_view>

#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"

namespace kv::load::detail {
namespace {

constexpr std::string_view kUnknownErrorWarning = "WARNING - An unknown error has occurred.";

}  // namespace

void run_module_routine(void (*routine)(), std::uint8_t error_code) {
  try {
    routine();
  } catch (...) {
    write_status_line(kUnknownErrorWarning);
    // Only 0 is replaced: a routine that set code 3 and then threw still reports 3.
    if (dbinfo::get_load_error_code() == 0) dbinfo::set_load_error_code(error_code);
  }
}

void run_module_close(void (*routine)()) {
  try {
    routine();
  } catch (...) {
    write_status_line(kUnknownErrorWarning);
  }
}

}  // namespace kv::load::detail
