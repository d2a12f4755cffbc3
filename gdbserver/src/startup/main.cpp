// kvgdbserver_console: the GDB server's start-up, service and shutdown.
#include <string>
#include <vector>

#include "kv/gdbserver/banner.h"
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/server_options.h"
#include "kv/gdbserver/server_registry.h"
#include "kv/gdbserver/server_run.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/startup.h"
#include "kv/gdbserver/stop_signals.h"
#include "kv/gdbserver/support_files.h"

namespace {

// Unit finalisation: runs on every return from main, before the units'
// own state records are destroyed.
struct FinishUnits {
  FinishUnits() = default;
  FinishUnits(const FinishUnits&) = delete;
  FinishUnits& operator=(const FinishUnits&) = delete;
  // The log closes last because releasing the registry can still write to it.
  ~FinishUnits() {
    kv::gdbserver::unbind_session_library();
    kv::gdbserver::release_server_registry();
    kv::gdbserver::finish_debug_log();
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kv::gdbserver;
  install_stop_signal_handlers();
  // The object needs its name: an unnamed temporary would be destroyed at the end of this
  // statement, before the server had run. Standing above the early returns, it covers each of
  // them.
  const FinishUnits finish_units;
  const std::string folder = program_folder();
  scan_program_device_list(folder);
  print_banner();
  if (!load_session_library(folder)) return kExitSessionLibraryMissing;
  // The program's own name in argv[0] is skipped. An outcome that holds a value ends the program
  // with that exit code, and an empty one lets start-up go on.
  if (const OptionOutcome outcome = parse_command_line(std::vector<std::string>(argv + 1, argv + argc)))
    return *outcome;
  const ServerOptions& options = server_options();
  // The claim comes before the start_server test, so a run without -startserver can also end with
  // kExitRegistryTaken.
  if (!claim_server_port(options.server_port, options.server_address)) return kExitRegistryTaken;
  if (!options.start_server) {
    print_usage();
    return 0;
  }
  return run_server(folder);
}
