// The library's own command handlers until the programming engine is built:
// every command that needs it halts with a line that says so, RE's
// initialisation fails, and no algorithm means no initialisation routine
// and no communication check.
#include <string>

#include "kv/prog/command_halt.h"
#include "kv/prog/command_handlers.h"
#include "kv/prog/command_table.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"

namespace kv::prog {
namespace {

class UnbuiltHandlers final : public CommandHandlers {
 public:
  void run(std::uint16_t command) override {
    log_blank_line();
    write_status_line("Command " + command_letters(command) +
                      " is not available in this build of the library.");
    internal_prog_halt(kCommandInactive);
  }
  bool initialise_algorithm() override {
    write_status_line("No programming algorithm can be initialised in this build of the library.");
    return false;
  }
  void run_initialisation_routine() override {}
  bool communication_check() override { return true; }
  void drop_algorithm_settings() override {}
  bool trim_value_to_program() override { return false; }
  void write_programming_results(std::int32_t code) override {
    debug_log("write_programming_results(" + std::to_string(code) + ") : no results record in this build");
  }
};

// Not unit state: a test's installation ends with its ScopedCommandHandlers.
SeamSlot<CommandHandlers> slot;

}  // namespace

CommandHandlers& unbuilt_command_handlers() {
  static UnbuiltHandlers own;
  return own;
}

CommandHandlers& command_handlers() { return slot.in_use(unbuilt_command_handlers()); }

CommandHandlers* set_command_handlers(CommandHandlers* handlers) { return slot.install(handlers); }

}  // namespace kv::prog
