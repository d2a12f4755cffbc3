/*
 * Starts a program with posix_spawnp, pipes its standard input and output to the parent, and
 * collects its output against deadlines. read_line does the pipe reading; the other readers loop
 * over it and share buffered_ and eof_, so text past one returned line stays for the next call. A
 * positive pid_ marks a child not yet reaped, which signal, wait and the destructor check before
 * acting. run_program shows the usual order: start, close input, read to the end, then wait.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kvtest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait forever". A passed deadline still
// lets poll report data that is already there.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool merge_stderr) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 copies lose close-on-exec, so the child keeps the standard descriptors while the
  // O_CLOEXEC originals close when the program starts.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (merge_stderr) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  // The parent then drops its copies of the child's pipe ends. While it held out[1] open, a read
  // on stdout_fd_ could never reach the end of output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

ChildProcess::~ChildProcess() {
  close_stdin();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::size_t newline = buffered_.find('\n');
    // With "ab\ncd" buffered, this returns "ab" and leaves "cd" for the next call; the newline
    // itself is dropped.
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    // An unfinished last line stays in buffered_, where read_rest picks it up.
    if (eof_) return std::nullopt;
    pollfd entry{stdout_fd_, POLLIN, 0};
    if (::poll(&entry, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
    if (got <= 0)
      eof_ = true;
    else
      buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ChildProcess::wait_for_line_containing(const std::string& text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (auto line = read_line(remaining_ms(deadline)))
    if (line->find(text) != std::string::npos) return line;
  return std::nullopt;
}

std::string ChildProcess::read_rest(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string all;
  while (auto line = read_line(remaining_ms(deadline))) all += *line + "\n";
  // Adds text that has no closing newline: the program's last words, or a line cut short by the
  // time-out.
  all += buffered_;
  buffered_.clear();
  return all;
}

void ChildProcess::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  // The -1 makes a second call do nothing, which matters because the destructor calls this again.
  stdin_fd_ = -1;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0) ::kill(pid_, number);
}

int ChildProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so this looks again every 5 ms
  // until the deadline.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // A child ended by a signal has no exit code and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_program(const std::vector<std::string>& argv, std::string* output, int timeout_ms,
                bool merge_stderr) {
  try {
    ChildProcess child(argv, merge_stderr);
    child.close_stdin();
    // Reading comes before waiting, since a child blocked on a full pipe would never exit. Each
    // step gets the whole time-out, so 20000 ms can add up to 40 s.
    std::string text = child.read_rest(timeout_ms);
    if (output != nullptr) *output = text;
    return child.wait(timeout_ms);
  } catch (const std::exception&) {
    return -1;
  }
}

bool program_available(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  std::size_t start = 0;
  // For "/a:/b" start goes 0, 3, 6 and the loop ends, as 6 is past the length of 5.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace kvtest
