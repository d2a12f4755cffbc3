// -outputdebugfile and -outputdebugfiletimed: every message level on, and the
// console copied into the server's debug file beside the program.
#include <ctime>

#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/server_options.h"

namespace kv::gdbserver {
namespace {

std::string local_date_and_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

OptionOutcome open_server_log(DebugLogRequest request, const std::string& file_name) {
  server_options().debug_log = request;
  enable_debug_output();
  open_server_debug_file(program_folder() + file_name, request == DebugLogRequest::timed_name);
  return std::nullopt;
}

}  // namespace

OptionOutcome open_debug_log(const std::string&) {
  return open_server_log(DebugLogRequest::fixed_name, "gdbserverdebug.out");
}

OptionOutcome open_timed_debug_log(const std::string&) {
  return open_server_log(DebugLogRequest::timed_name, timed_debug_file_name(local_date_and_time()));
}

}  // namespace kv::gdbserver
