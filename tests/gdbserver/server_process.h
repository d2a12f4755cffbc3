// The server program run as a child process, its console output in a file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::gdbserver::testing {

class ServerProcess {
 public:
  // Starts `program` with `arguments`; stdout and stderr go to `output_file`.
  ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& output_file);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or 128 + signal number when a signal ended it.
  int wait();
  void kill_now();
  // True once the console output holds `text`; gives up after `timeout_ms`
  // or when the program has ended without it.
  bool wait_for_output(const std::string& text, int timeout_ms) const;
  // The program has ended (and is not yet waited for).
  bool ended() const;
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::string output_file_;
};

// Runs the program to its end; the exit code and the console output.
struct ServerRun {
  int exit_code = -1;
  std::string output;
};
ServerRun run_server(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& output_file);

// A copy of the build's program folder under `destination`; the copied program's path.
std::string copy_program_folder(const std::string& program, const std::string& destination);

// "-serverport=" with a port of this test process's own (the same at every
// call), it and the ports the server takes after it free when first asked,
// so that servers of other test runs on the machine do not hold them or the
// registry slot.
std::string own_server_port();
// True when `output` holds `line` as a whole line.
bool holds_line(const std::string& output, const std::string& line);

}  // namespace kv::gdbserver::testing
