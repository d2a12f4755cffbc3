/*
 * Two startup steps that report their own failure and return false: binding the session library
 * found under a folder, and claiming the registry slot for a port and address.
 */
#include "kv/gdbserver/startup.h"

#include "kv/gdbserver/console.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/server_registry.h"
#include "kv/gdbserver/session_library.h"

namespace kv::gdbserver {
namespace {

constexpr const char* kPortTakenText =
    "Another GDB Server debug session is alreadyusing the same Server Port number. To run simultaneous debug "
    "sessions, please specify a unique Server Port and GDBMI Port in the Debug Configuration for each "
    "project. If another session is not running simultaneously, make sure that the kvgdbserver_console and "
    "the arm-none-eabi-gdb processes have terminated.";

}  // namespace

bool load_session_library(const std::string& folder) {
  const std::string path = session_library_path(folder);
  // The line stays open until the binding's outcome is known.
  console_sink().write_text("Loading library " + path + " ... ");
  // On failure the empty console line first ends the open "Loading library" line, so that the
  // launch failure starts on a line of its own.
  if (!bind_session_library(path)) {
    write_console_line("");
    report_launch_failure("Error loading :" + path);
    return false;
  }
  write_console_line("Done.");
  write_console_line("");
  write_console_line("");
  return true;
}

bool claim_server_port(std::uint16_t port, const std::string& address) {
  // The slot key is built from both port and address, so the same port on a different address asks
  // with different inputs. The failure text is shown only after the retrying claim has given up.
  if (claim_registry_slot_with_retries(registry_slot_key(port, address))) return true;
  report_launch_failure(kPortTakenText);
  return false;
}

}  // namespace kv::gdbserver
