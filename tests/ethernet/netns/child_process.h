// A program started by a test, with a pipe to its standard input and one
// from its standard output (and, when asked, standard error).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kvtest {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv, bool merge_stderr = false);
  ~ChildProcess();  // kills the child when it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next output line within the time-out (real time).
  std::optional<std::string> read_line(int timeout_ms);
  // The next line that contains `text`, skipping others.
  std::optional<std::string> wait_for_line_containing(const std::string& text, int timeout_ms);
  // All output up to its end.
  std::string read_rest(int timeout_ms);
  void close_stdin();
  void signal(int number);
  // The exit code, or -1 when it did not end in time (it is then killed).
  int wait(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string buffered_;
  bool eof_ = false;
};

// Runs a program to its end; its exit code (-1 when it could not run). The
// output holds standard error too unless merge_stderr is false.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr, int timeout_ms = 20000,
                bool merge_stderr = true);
// True when `name` is an executable in PATH.
bool program_available(const std::string& name);

}  // namespace kvtest
