// The session's exports: start, end, command lines, CPU values.
#include "export_table.h"
#include "kv/engine/debugger_api.h"
#include "kv/trace_log.h"

using kv::debugcore::byte_of;
using kv::debugcore::kTrue;
using kv::engine::guarded;
using kv::engine::guarded_procedure;

// The second argument is ignored; the result is start_session's own answer.
KV_EXPORT std::uint8_t init_interface(callback_struct_type* callbacks, std::uint32_t) {
  return byte_of(kv::engine::start_session(callbacks));
}

KV_EXPORT std::uint8_t close_interface() {
  guarded_procedure("close_interface", kv::engine::end_session, [] {
    // The message has to go out before the log is closed.
    kv::debug_log("ERROR IN DE-ALLOCATION OF WINDOWS.");
    kv::close_debug_log();
  });
  // TRUE in either case: a failed end shows in the log, not in the result.
  return kTrue;
}

// An exception looks to the host like a command that was not recognised.
KV_EXPORT std::int32_t execute_command(const char* command_line) {
  return guarded("execute_command", std::int32_t{KV_COMMAND_NOT_RECOGNISED},
                 [&] { return kv::engine::run_command_export(command_line); });
}

KV_EXPORT void internal_refresh_cpu_values() {
  guarded_procedure("internal_refresh_cpu_values", kv::engine::refresh_cpu_values);
}
