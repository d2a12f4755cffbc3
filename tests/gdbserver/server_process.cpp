#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "free_port.h"
#include "kv/testing/temp_dir.h"

namespace kv::gdbserver::testing {

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& output_file)
    : output_file_(output_file) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  // The pointers refer into argv_text, which must not change after this. execv needs the closing
  // null pointer, and everything is prepared before the fork so that the child only has to
  // redirect and start.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Emptied before the child starts, so that no wait sees an earlier run's output.
  const int fd = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fd);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    kill_now();
    wait();
  }
}

// A child ended by a signal gives 128 plus its number, as shells do: SIGKILL is 9, so 137. With no
// child left the result is -1.
int ServerProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Forgetting the id keeps a later kill from reaching an unrelated process that was given the
  // same number.
  pid_ = -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool ServerProcess::ended() const {
  siginfo_t info{};
  // WNOWAIT leaves the ended child to be reaped, so wait() still gets its status. While it runs,
  // si_pid stays 0 and the comparison fails.
  return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void ServerProcess::kill_now() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

bool ServerProcess::wait_for_output(const std::string& text, int timeout_ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output().find(text) == std::string::npos) {
    // The file is read once more, because the child may have written the text between the last
    // look and its end.
    if (std::chrono::steady_clock::now() > end || ended()) return output().find(text) != std::string::npos;
    // A real child runs at its own pace: this poll is the test's only wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ServerProcess::output() const { return kv::testing::read_file(output_file_); }

ServerRun run_server(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& output_file) {
  ServerProcess process(program, arguments, output_file);
  ServerRun run;
  run.exit_code = process.wait();
  run.output = kv::testing::read_file(output_file);
  return run;
}

// Copies the whole folder around the program, not just the binary, and returns the program's path
// in the copy.
std::string copy_program_folder(const std::string& program, const std::string& destination) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(program).parent_path();
  fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return (fs::path(destination) / fs::path(program).filename()).string();
}

// One server port for the whole test program, with the ports the server takes
// after it free (a port made from the process number alone could be one the
// system had handed out to a client).
std::string own_server_port() {
  static const std::uint16_t port = free_server_port();
  return "-serverport=" + std::to_string(port);
}

bool holds_line(const std::string& output, const std::string& line) {
  // The added newline lets the first line match too. A last line without a line end does not
  // count.
  return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace kv::gdbserver::testing
