/*
 * Routes interrupt and after-batch calls to the installed StopCheck, or does nothing when none is
 * installed.
 */
#include "kv/gdbserver/stop_check.h"

namespace kv::gdbserver {
namespace {

StopCheck*& installed() {
  static StopCheck* check = nullptr;
  return check;
}

}  // namespace

// Scopes nest: the destructor reinstates the previous check, so they must end in reverse order,
// and the check must outlive its scope.
ScopedStopCheck::ScopedStopCheck(StopCheck& check) : previous_(installed()) { installed() = &check; }
ScopedStopCheck::~ScopedStopCheck() { installed() = previous_; }

void run_interrupt() {
  if (installed() != nullptr) installed()->interrupt();
}

void run_stop_check() {
  if (installed() != nullptr) installed()->after_batch();
}

}  // namespace kv::gdbserver
