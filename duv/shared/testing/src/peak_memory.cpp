/*
 * Forks a child that measures its own peak memory around the body and sends the difference back
 * through a pipe.
 */
#include "kv/testing/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kv::testing {
namespace {

std::int64_t peak_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux reports this in KiB, so no conversion is needed.
  return usage.ru_maxrss;
}

}  // namespace

std::int64_t peak_growth_in_child_kib(const std::function<void()>& warm_up,
                                      const std::function<void()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::int64_t growth = -1;
    try {
      warm_up();
      // Taken after the warm-up, so pages it touched are already in the baseline.
      const std::int64_t before = peak_kib();
      body();
      growth = peak_kib() - before;
    } catch (...) {
    }
    const bool sent = ::write(pipe_ends[1], &growth, sizeof growth) == sizeof growth;
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::int64_t growth = -1;
  // The parent's write end is closed by now, so a child that dies early yields end of file here
  // and -1, not a hang.
  if (child > 0 && ::read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(pipe_ends[0]);
  int status = 0;
  // Reaps the child; a signal only restarts the wait.
  if (child > 0)
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  return growth;
}

}  // namespace kv::testing
