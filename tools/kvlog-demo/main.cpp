// kvlog-demo [--leave-open | --exit-without-close] [OUTPUT]
//
// Shows the shared services at work: the trace log's callback sink on stdout
// with nested routines, a scrambled debug file (OUTPUT, or a new file of a
// name of its own in the temp folder, which stays for kvlog-unscramble), and settings that round-trip through
// a fake host's settings store, including a host that fails. --leave-open ends without closing the debug
// file, so the log's own end of program writes "Done." and closes it;
// --exit-without-close ends the process at once, as a crash would: the file
// holds every line logged so far anyway.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kv/host_settings.h"
#include "kv/shared_units.h"
#include "kv/short_str.h"
#include "kv/testing/fake_host.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace {

constexpr const char* kSettingsFile = "kvlog-demo.ini";

void round_trip_settings() {
  kv::DebugLogScope scope("round_trip_settings");
  kv::PUT_INI_STRING(kSettingsFile, "DEMO", "ProbeName", "probe-1");
  kv::PUT_INI_INTEGER(kSettingsFile, "DEMO", "ServerPort", 7224);
  kv::PUT_INI_BOOLEAN(kSettingsFile, "DEMO", "UseSwd", true);

  kv::ShortStr255 name;
  kv::GET_INI_STRING(name, kSettingsFile, "demo", "probename", "none");
  std::int32_t port = kv::GET_INI_INTEGER(kSettingsFile, "DEMO", "ServerPort", 0);
  bool swd = kv::GET_INI_BOOLEAN(kSettingsFile, "DEMO", "UseSwd", false);
  std::int32_t absent = kv::GET_INI_INTEGER(kSettingsFile, "DEMO", "Missing", -1);
  std::printf("settings: ProbeName=%s ServerPort=%d UseSwd=%s Missing=%d\n", name.c_str(), port,
              swd ? "TRUE" : "FALSE", absent);
  kv::debug_log("settings read back: " + name.str() + ", " + std::to_string(port));
}

void failing_host_read(kv::testing::FakeHost& host) {
  kv::DebugLogScope scope("failing_host_read");
  host.set_settings_fail(true);
  std::int32_t port = kv::GET_INI_INTEGER(kSettingsFile, "DEMO", "ServerPort", 1234);
  std::printf("settings: with a failing host ServerPort=%d (the default)\n", port);
  host.set_settings_fail(false);
}

// A name of its own in the temp folder: a name another user could guess
// might already be taken there. Empty when none can be made.
std::string default_output_path() {
  std::string name = kv::get_temp_directory() + "kvlog-demo-XXXXXX.log";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  bool exit_without_close = false;
  bool leave_open = false;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exit-without-close") == 0)
      exit_without_close = true;
    else if (std::strcmp(argv[i], "--leave-open") == 0)
      leave_open = true;
    else if (argv[i][0] == '-' || !output.empty()) {
      std::fprintf(stderr, "usage: %s [--leave-open | --exit-without-close] [OUTPUT]\n", argv[0]);
      return 2;
    } else
      output = argv[i];
  }
  if (output.empty()) output = default_output_path();
  if (output.empty()) {
    std::fprintf(stderr, "kvlog-demo: cannot create a debug file in %s\n", kv::get_temp_directory().c_str());
    return 1;
  }

  kv::init_shared_units();
  kv::testing::FakeHost host;
  host.set_folder("/opt/kelvane/ide/plugins/kvdebug.so");
  kv::HostCallbacks callbacks = host.callbacks();
  // Host output lines start with their class character ('U' information, 'E' error).
  callbacks.log_output = [](const char* text) {
    if (*text == '\0') return true;
    std::printf("host(%c): %s", text[0], text + 1);
    if (std::strchr(text, '\n') == nullptr) std::printf("\n");
    return true;
  };
  kv::install_host_callbacks(callbacks);

  kv::attach_debug_output([](const char* line) { std::printf("%s\n", line); });
  {
    kv::DebugLogScope scope("kvlog_demo");
    kv::debug_log("support folder = " + kv::get_support_folder().str());
    {
      kv::DebugLogScope inner("nested_routine");
      kv::debug_log("two levels down");
    }
  }

  kv::open_debug_log_file(output);
  if (!kv::debug_log_file_open()) {
    std::fprintf(stderr, "kvlog-demo: cannot create debug file %s\n", output.c_str());
    return 1;
  }
  std::printf("debug file: %s\n", output.c_str());
  {
    kv::DebugLogScope scope("kvlog_demo_file");
    round_trip_settings();
    failing_host_read(host);
    kv::start_stopwatch();
    kv::delay_in_microseconds_no_async(2000);
    kv::debug_log("a 2 ms delay took " + kv::stopwatch_elapsed_text().str());
  }
  if (exit_without_close) {
    std::printf("exiting without closing %s\n", output.c_str());
    std::fflush(stdout);
    ::_exit(0);
  }
  kv::detach_debug_output();
  if (leave_open) {
    std::printf("leaving %s open\n", output.c_str());
    return 0;
  }
  kv::close_debug_log();
  std::printf("closed debug file: %s\nread it with: kvlog-unscramble %s\n", output.c_str(), output.c_str());
  return 0;
}
