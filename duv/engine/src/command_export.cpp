// execute_command and internal_refresh_cpu_values.
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/engine/command_runner.h"
#include "kv/engine/debugger_api.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

using kv::arm::arm_read_pc;
using kv::arm::current_core_runtime;
using kv::arm::Running;

namespace kv::engine {
namespace {

constexpr std::int32_t kExecuted = 0;
constexpr std::int32_t kExecutedWithRefresh = 2;

bool core_running() { return current_core_runtime().processor_state == Running; }

// Reading the request also clears it, so a refresh is reported once: the first call returns 2, the
// next 0 unless a refresh is requested again.
std::int32_t take_refresh_result() {
  const std::int32_t result = refresh_requested() ? kExecutedWithRefresh : kExecuted;
  clear_refresh_request();
  return result;
}

}  // namespace

std::int32_t run_command_export(const char* line) {
  if (line == nullptr) {
    debug_log("execute_command: no command line");
    return kUnknownCommand;
  }
  if (core_running() && run_in_progress()) return kUnknownCommand;
  const std::string copy(line);
  // The test runs on a trimmed upper-case copy, so " help " matches too; the runner is given the
  // line as it came.
  if (upper_case(trim_string(copy)) == "HELP") return take_refresh_result();
  CommandRunner& runner = command_runner();
  runner.execute_command_line(copy);
  // An unknown command leaves before take_refresh_result(), so a pending refresh request stays set
  // for a later call.
  if (runner.current_command() == kUnknownCommand) return kUnknownCommand;
  return take_refresh_result();
}

void refresh_cpu_values() {
  if (core_running()) return;
  // Invalidated while the core is stopped, so that later reads do not rely on lines cached before
  // this call.
  set_cache_lines_valid(false);
  arm_read_pc();
}

}  // namespace kv::engine
