// What the packet loop asks of stop detection: the interrupt byte from the
// client, and the check after every batch (also an empty one, so a running
// target is polled while the client is idle). Nothing is installed until
// stop detection exists; then it installs itself for the server's life.
#pragma once

namespace kv::gdbserver {

class StopCheck {
 public:
  virtual ~StopCheck() = default;
  virtual void interrupt() = 0;
  virtual void after_batch() = 0;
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

// Run by the packet loop; nothing while no check is installed.
void run_interrupt();
void run_stop_check();

}  // namespace kv::gdbserver
