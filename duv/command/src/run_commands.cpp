// The run and wait commands by their numbers in the target-command table.
// No keyword of the table holds "ALL", so every run and step acts on the
// current core (a core-name prefix chooses another). Without a core that
// answers, a command that would wait for one is refused at once.
#include "kv/command/run_commands.h"

#include "kv/engine/target_connection.h"
#include "kv/host_services.h"
#include "run_command_handlers.h"

namespace kv::command {
namespace {

using Handler = void (*)();

struct RunCommandRow {
  std::int32_t number;
  Handler handler;
};

constexpr RunCommandRow kRunCommands[] = {
    {0, go_command},       {1, hgo_command},         {9, gotil_command},         {10, step_command},
    {12, trace_command},   {13, steptil_command},    {17, hstep_command},        {24, gotilrom_command},
    {34, stepfor_command}, {35, hstepfor_command},   {41, time_command},         {110, count_command},
    {193, goexit_command}, {201, bgnd_time_command}, {214, source_step_command}, {564, waitforfreeze_command},
};

Handler handler_of(std::int32_t command) {
  for (const RunCommandRow& row : kRunCommands)
    if (row.number == command) return row.handler;
  return nullptr;
}

}  // namespace

bool is_run_command(std::int32_t command) { return handler_of(command) != nullptr; }

// GOEXIT does not wait: it ends the program also without a target.
void run_command(std::int32_t command) {
  const Handler handler = handler_of(command);
  if (handler == nullptr) return;
  if (handler != goexit_command && !engine::target_answers())
    return write_status_line(engine::kNoTargetConnected);
  handler();
}

}  // namespace kv::command
