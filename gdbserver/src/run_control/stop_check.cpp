/*
 * Sends interrupts and after-batch checks to the installed StopCheck, which is the server's own
 * stop detection unless a ScopedStopCheck has replaced it.
 */
#include "kv/gdbserver/stop_check.h"

#include "kv/gdbserver/stop_detection.h"

namespace kv::gdbserver {
namespace {

class ServerStopDetection final : public StopCheck {
 public:
  void interrupt(const ConnectionFlags& flags) override { handle_interrupt(flags); }
  void after_batch(const ConnectionFlags& flags) override { check_running_target_stopped(flags); }
};

StopCheck*& installed() {
  static ServerStopDetection detection;
  static StopCheck* check = &detection;
  return check;
}

}  // namespace

// The previous check is saved before it is overwritten. Scopes must end in reverse order, and the
// given check must outlive its scope.
ScopedStopCheck::ScopedStopCheck(StopCheck& check) : previous_(installed()) { installed() = &check; }
ScopedStopCheck::~ScopedStopCheck() { installed() = previous_; }

void run_interrupt(const ConnectionFlags& flags) { installed()->interrupt(flags); }

void run_stop_check(const ConnectionFlags& flags) { installed()->after_batch(flags); }

}  // namespace kv::gdbserver
