// Runs the log tools as a user would and checks what they print and write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"

namespace {

// A status of -1 means that the tool could not be started or did not exit normally, for example
// because a signal ended it.
struct ToolRun {
  int status = -1;
  std::string out;
};

// The command goes through the shell, so callers must quote paths, and a program that is not found
// shows up as the shell's own exit status. Error output is merged into out, which lets tests look
// for messages in one text.
ToolRun run(const std::string& command) {
  ToolRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  // The output is read to its end before pclose waits, so the tool is not cut off while writing.
  // WEXITSTATUS has a meaning just for a normal exit, hence the check.
  int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// A run of the tool with its peak resident memory; stdout goes nowhere.
struct MeasuredRun {
  int status = -1;
  std::string err;
  // On Linux the kernel reports this figure in KiB, so it is stored without conversion.
  long peak_kib = 0;
  double seconds = 0;
};

// Starts the tool directly instead of through a shell, so the measured memory is the tool's own.
// The first argument must be a path, because posix_spawn does not search PATH, and the list must
// not be empty. The arguments are taken by value because argv needs writable strings.
MeasuredRun run_measured(std::vector<std::string> args) {
  MeasuredRun r;
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With standard output discarded, one pipe is left to drain, and a large output can neither fill
  // memory nor block the tool.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn call
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err_pipe[1]);
  // The parent's write end had to be closed before this loop: read reports the end once no process
  // holds that end, so an open copy here would make it wait forever. Draining the pipe before
  // wait4 also keeps a tool with much to say from blocking on a full pipe.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0) r.err.append(buffer, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  // The check comes after both pipe ends are closed, so a failed start leaks no descriptors; there
  // is no child to wait for then.
  if (spawned != 0) return r;
  int raw = 0;
  struct rusage usage {};
  // wait4 returns the usage of this one child, whereas getrusage for children would give the peak
  // over those already waited for.
  if (::wait4(pid, &raw, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.peak_kib = usage.ru_maxrss;
  return r;
}

// Single quotes keep blanks and shell characters literal, so the text itself must contain no
// single quote.
std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LogTools : public ::testing::Test {
 protected:
  kv::testing::TempDir dir;
  // Uses dir in its initializer and therefore has to be declared after it.
  std::string log = dir.file("demo.log");
  ToolRun unscramble(const std::string& path) {
    return run(shell_quoted(KV_LOG_UNSCRAMBLE) + " " + shell_quoted(path));
  }
};

TEST_F(LogTools, DemoShowsNestedLinesSettingsAndTheFailingHost) {
  ToolRun demo = run(shell_quoted(KV_LOG_DEMO) + " " + shell_quoted(log));
  ASSERT_EQ(demo.status, 0) << demo.out;
  EXPECT_TRUE(has(demo.out, "\nDUV:kvlog_demo\n")) << demo.out;
  EXPECT_TRUE(has(demo.out, "\n     DUV:nested_routine\n"));
  EXPECT_TRUE(has(demo.out, "\n          DUV:two levels down\n"));
  EXPECT_TRUE(has(demo.out, "debug file: " + log + "\n"));
  EXPECT_TRUE(has(demo.out, "settings: ProbeName=probe-1 ServerPort=7224 UseSwd=TRUE Missing=-1\n"));
  EXPECT_TRUE(has(demo.out, "host(U): Error reading from INI File\n"));
  EXPECT_TRUE(has(demo.out, "settings: with a failing host ServerPort=1234 (the default)\n"));
  EXPECT_TRUE(has(demo.out, "closed debug file: " + log));

  std::string raw = kv::testing::read_file(log);
  // The routine name is in the demo's log but cannot be found in the raw bytes, which shows that
  // the file is scrambled.
  EXPECT_FALSE(has(raw, "round_trip_settings"));
  ToolRun clear = unscramble(log);
  ASSERT_EQ(clear.status, 0) << clear.out;
  // Searching backwards from position 0 can match just at the start, so a result of 0 means
  // "begins with". The demo's path is shown, but its argument is replaced by a star.
  EXPECT_EQ(clear.out.rfind("CMDLINE = " + std::string(KV_LOG_DEMO) + " *\n", 0), 0u) << clear.out;
  EXPECT_FALSE(has(clear.out, "demo.log\nParamstr"));  // the argument is not shown
  EXPECT_TRUE(has(clear.out, "\n     round_trip_settings\n"));
  EXPECT_TRUE(has(clear.out,
                  "\n          GET_INI_INTEGER(/opt/kelvane/ide/plugins/dbgplug/Kelvane/kvlog-demo.ini,"
                  "DEMO,ServerPort,1234)=1234\n"));
  // The tool normally turns CR LF into LF; the --raw run below keeps both characters.
  EXPECT_FALSE(has(clear.out, "\r"));
  ToolRun raw_clear = run(shell_quoted(KV_LOG_UNSCRAMBLE) + " --raw " + shell_quoted(log));
  EXPECT_TRUE(has(raw_clear.out, "\r\n     round_trip_settings\r\n"));
}

TEST_F(LogTools, LinesSurviveAnExitWithoutClose) {
  ToolRun demo = run(shell_quoted(KV_LOG_DEMO) + " --exit-without-close " + shell_quoted(log));
  ASSERT_EQ(demo.status, 0) << demo.out;
  ToolRun clear = unscramble(log);
  // The demo ends without closing the log, yet its last lines are there, so they do not wait in a
  // buffer for the close.
  EXPECT_TRUE(has(clear.out, "a 2 ms delay took ")) << clear.out;
  EXPECT_FALSE(has(clear.out, "Done."));
}

TEST_F(LogTools, ProgramEndWritesDoneIntoAnOpenFile) {
  ToolRun demo = run(shell_quoted(KV_LOG_DEMO) + " --leave-open " + shell_quoted(log));
  ASSERT_EQ(demo.status, 0) << demo.out;
  ToolRun clear = unscramble(log);
  // Here the log is left open too, but a regular program end still detaches it and adds the final
  // "Done.".
  EXPECT_TRUE(has(clear.out, "Detaching Debug Output!\nDone.\n")) << clear.out;
}

TEST_F(LogTools, DemoDefaultsToAFileInTheTempFolder) {
  // An assignment in front of a shell command applies to that command alone, so the test's own
  // environment stays as it was.
  ToolRun demo = run("TMPDIR=" + shell_quoted(dir.path()) + " " + shell_quoted(KV_LOG_DEMO));
  ASSERT_EQ(demo.status, 0) << demo.out;
  std::size_t at = demo.out.find("debug file: " + dir.path() + "/kvlog-demo-");
  ASSERT_NE(at, std::string::npos) << demo.out;
  std::size_t start = at + std::string("debug file: ").size();
  std::string path = demo.out.substr(start, demo.out.find('\n', start) - start);
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  // The six X stand for characters that differ from run to run, so the length is compared instead
  // of the name.
  EXPECT_EQ(path.size(), (dir.path() + "/kvlog-demo-XXXXXX.log").size()) << "a name of mkstemp's";

  ToolRun second = run("TMPDIR=" + shell_quoted(dir.path()) + " " + shell_quoted(KV_LOG_DEMO));
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_FALSE(has(second.out, "debug file: " + path + "\n")) << "each run gets a file of its own";
}

TEST_F(LogTools, UnscrambleRefusesWhatIsNoWholeDebugFile) {
  // A missing argument gives status 2, while the unreadable or unsuitable files below give 1.
  EXPECT_EQ(run(shell_quoted(KV_LOG_UNSCRAMBLE)).status, 2);
  ASSERT_EQ(run(shell_quoted(KV_LOG_DEMO) + " " + shell_quoted(log)).status, 0);
  const std::string whole = kv::testing::read_file(log);
  // Three bytes into the second line: the scrambler keeps the byte offsets.
  const std::size_t second_line = kv::unscramble_log(whole).find("\r\n") + 2;
  const std::string cut = dir.write_file("cut.log", whole.substr(0, second_line + 3));
  const std::string empty = dir.write_file("empty.log", "");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir.file("missing.log"), "cannot read " + dir.file("missing.log") + ": No such file or directory"},
      {dir.path(), dir.path() + " is not a regular file"},
      {empty, empty + " is empty"},
      {cut, cut + " ends in the middle of a line (3 bytes after the last line end)"},
  };
  for (const Case& c : cases) {
    ToolRun r = unscramble(c.path);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_TRUE(has(r.out, "kvlog-unscramble: " + c.message + "\n")) << r.out;
  }
  ToolRun partial = unscramble(cut);
  // The cut file is refused with status 1, but its whole lines are still printed before that.
  EXPECT_EQ(partial.out.rfind("CMDLINE = ", 0), 0u) << "the complete lines come first";
  EXPECT_FALSE(has(partial.out, "Done")) << partial.out;
}

// Gigabytes without a line end are no debug file: refused after the first
// long line, without holding the file or the line.
TEST_F(LogTools, UnscrambleRefusesAHugeFileWithoutLineEndsQuicklyAndInLittleMemory) {
  const std::string huge = dir.file("huge.log");
  // truncate extends the file without writing data, so on file systems with sparse files it takes
  // next to no disk space, and it reads as zero bytes.
  ASSERT_EQ(run("truncate -s 3G " + shell_quoted(huge)).status, 0);
  const MeasuredRun r = run_measured({KV_LOG_UNSCRAMBLE, huge});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.err, "kvlog-unscramble: " + huge + " is no debug file: a line runs past 1048576 bytes"))
      << r.err;
  EXPECT_LT(r.seconds, 10.0);
  // The limit of 64 MiB leaves ample room above the longest accepted line of 1 MiB, yet a tool
  // that held the 3 GiB file would exceed it by far.
  EXPECT_LT(r.peak_kib, 64 * 1024) << "peak resident memory in KiB";
}

}  // namespace
