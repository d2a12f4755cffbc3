// What the packet loop asks of stop detection: the interrupt byte from the
// client, and the check after every batch (also an empty one, so a running
// target is polled while the client is idle). The server's stop detection
// answers unless another check is installed.
#pragma once

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

class StopCheck {
 public:
  virtual ~StopCheck() = default;
  virtual void interrupt(const ConnectionFlags& flags) = 0;
  virtual void after_batch(const ConnectionFlags& flags) = 0;
};

// Installs `check` for the life of the object and restores the previous one.
class ScopedStopCheck {
 public:
  explicit ScopedStopCheck(StopCheck& check);
  ~ScopedStopCheck();
  ScopedStopCheck(const ScopedStopCheck&) = delete;
  ScopedStopCheck& operator=(const ScopedStopCheck&) = delete;

 private:
  StopCheck* previous_;
};

// Run by the packet loop with the flags of the connection it serves.
void run_interrupt(const ConnectionFlags& flags);
void run_stop_check(const ConnectionFlags& flags);

}  // namespace kv::gdbserver
