// kvgdbserver_console: the GDB server's start-up, service and shutdown.
#include "kv/gdbserver/banner.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/server_registry.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/startup.h"

namespace {

// Unit finalisation: runs on every return from main, before the units'
// own state records are destroyed.
struct FinishUnits {
  FinishUnits() = default;
  FinishUnits(const FinishUnits&) = delete;
  FinishUnits& operator=(const FinishUnits&) = delete;
  ~FinishUnits() {
    kv::gdbserver::unbind_session_library();
    kv::gdbserver::release_server_registry();
    kv::gdbserver::finish_debug_log();
  }
};

}  // namespace

int main() {
  using namespace kv::gdbserver;
  const FinishUnits finish_units;
  const std::string folder = program_folder();
  print_banner();
  if (!load_session_library(folder)) return kExitSessionLibraryMissing;
  if (!claim_server_port(kDefaultServerPort, kDefaultServerAddress)) return kExitRegistryTaken;
  return 0;
}
