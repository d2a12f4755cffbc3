/*
 * Runs test bodies in forked processes and lets parent and children order their steps through a
 * pipe, where each byte written releases one waiter.
 */
#include "registry_children.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "kv/unit_state.h"

namespace kv::gdbserver::testing {

pid_t start_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  // Stays in place when the body throws, so an exception ends the child with 99 instead of
  // unwinding into its copy of the test runner.
  int code = 99;
  try {
    kv::reset_all_units();
    code = body();
  } catch (...) {
  }
  ::_exit(code);
}

int wait_child(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

Gate::Gate() {
  if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
}

Gate::~Gate() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void Gate::open(int count) {
  for (int i = 0; i < count; ++i) {
    const char byte = 1;
    while (::write(fds_[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
}

void Gate::wait() {
  // Bounded, so a child whose parent failed early does not stay behind.
  pollfd readable{fds_[0], POLLIN, 0};
  if (::poll(&readable, 1, 10'000) != 1) return;
  char byte = 0;
  while (::read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace kv::gdbserver::testing
