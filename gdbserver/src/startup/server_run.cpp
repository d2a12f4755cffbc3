/*
 * Runs the service from hardware choice to shutdown and turns the result into the program's exit
 * code. The steps build on each other: hardware is selected, the target connected, the semihosting
 * console set up and the servers started. The main thread then only polls until a stop is
 * requested or the session ends. Shutdown undoes the steps in reverse, so the target connection
 * outlives the servers.
 */
#include "kv/gdbserver/server_run.h"

#include <chrono>
#include <thread>

#include "kv/gdbserver/gdb_tcp_server.h"
#include "kv/gdbserver/hardware_selection.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_flash.h"
#include "kv/gdbserver/semihosting.h"
#include "kv/gdbserver/stop_detection.h"
#include "kv/gdbserver/stop_signals.h"
#include "kv/gdbserver/target_connection.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/kstring.h"

namespace kv::gdbserver {
namespace {

// The pause between two polls; a stop request is noticed after roughly this long at most.
constexpr auto kIdleTick = std::chrono::milliseconds(20);

void print_device_notice() {
  const std::string& device = target_settings().device_name;
  // The comparison ignores case, while the message shows the name as it was stored.
  if (upper_case(device) == "DEFAULT")
    write_message(MessageLevel::plain,
                  "Device selected is " + device +
                      ". (warning - you must choose a device to enable flash programming)");
  else
    write_message(MessageLevel::plain, "Device selected is " + device);
}

bool connect_to_target() {
  if (target_settings().connected) {
    write_message(MessageLevel::plain, "Session Started");
    return false;
  }
  write_message(MessageLevel::plain, "Connecting to target.");
  return open_target_connection();
}

StopRequest idle_until_stopped() {
  StopRequest request = StopRequest::none;
  // The stop request is read before the session state, so it is the one returned when both apply;
  // a session that ended by itself returns none.
  while ((request = stop_request()) == StopRequest::none && !session_ended())
    std::this_thread::sleep_for(kIdleTick);
  return request;
}

}  // namespace

int run_server(const std::string& program_folder) {
  print_device_notice();
  // A value means the run ends here, before a connection or console exists to be closed.
  if (const std::optional<int> exit_code = select_hardware(program_folder)) return *exit_code;
  // A failed connect is reported to the launcher as a failure, whatever its cause.
  if (!connect_to_target()) return kExitConnectFailed;
  setup_semihosting_console();
  // On failure the console and the connection made above have to be released here, because the
  // normal shutdown below is not reached.
  if (!start_servers()) {
    write_message(MessageLevel::error, "Unable to start server with the settings provided. Halting.");
    free_semihosting_console();
    close_target_connection();
    return kExitConnectFailed;
  }
  report_stop_request(idle_until_stopped());
  stop_servers();
  free_semihosting_console();
  close_target_connection();
  // Failed flash programming shows only in the exit code, after everything has been closed.
  return flash_programming_failed() ? kExitProgrammingFailed : 0;
}

}  // namespace kv::gdbserver
