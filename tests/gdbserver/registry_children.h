// Real server processes for registry tests: forked children that begin with
// the units as loaded (an inherited attachment dropped) and end with _exit.
#pragma once

#include <sys/types.h>

#include <functional>

namespace kv::gdbserver::testing {

pid_t start_child(const std::function<int()>& body);
// The child's exit code, or 128 + signal number when a signal ended it.
int wait_child(pid_t child);

// A pipe a parent and its children meet at.
class Gate {
 public:
  Gate();
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  void open(int count = 1);  // lets `count` waiters through
  void wait();               // blocks until let through, at most 10 s

 private:
  int fds_[2];
};

}  // namespace kv::gdbserver::testing
