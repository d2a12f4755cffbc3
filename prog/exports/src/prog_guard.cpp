/*
 * Records an exception caught in an export, first in the host's record and then as a banner in the
 * debug log.
 */
#include "prog_guard.h"

#include "kv/prog/session_state.h"
#include "kv/trace_log.h"

namespace kv::prog {

void log_exception_banner(std::string_view headline) noexcept {
  if (!debug_log_active()) return;
  try {
    const std::string bangs(62, '!');
    for (int i = 0; i < 3; ++i) debug_log(bangs);
    debug_log(headline);
    for (int i = 0; i < 3; ++i) debug_log(bangs);
  } catch (...) {
  }
}

void note_unexpected_exception(std::string_view export_name) noexcept {
  // Comes before the string building, which can throw, so the flag is set even if the banner
  // fails.
  set_exception_flag();
  try {
    log_exception_banner("ERROR!!! (" + std::string(export_name) + ")!!!!  PROG EXCEPTION OCCURED");
  } catch (...) {
  }
}

}  // namespace kv::prog
