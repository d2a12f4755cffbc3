// Where the command language hands over to the programming engine: the
// handlers of the commands that need an algorithm or the target, the
// algorithm's initialisation and communication check, and the results
// record. The library's own set answers each with a clear failure until the
// engine's parts are built; tests install theirs with ScopedCommandHandlers.
#pragma once

#include <cstdint>

#include "kv/prog/seam.h"

namespace kv::prog {

class CommandHandlers {
 public:
  virtual ~CommandHandlers() = default;
  // Runs command 1..70 other than HE, QU, RE and DE; a failure ends in internal_prog_halt.
  virtual void run(std::uint16_t command) = 0;
  // RE: the algorithm's initialisation ("Target has been RESET and is active."); false when it failed.
  virtual bool initialise_algorithm() = 0;
  // After every command: the algorithm's initialisation routine, while the algorithm has one.
  virtual void run_initialisation_routine() = 0;
  // The communication check of a running algorithm that supports it; true when no check applies.
  virtual bool communication_check() = 0;
  // reset_command_table: forget what the algorithm file set.
  virtual void drop_algorithm_settings() = 0;
  // After a VC line: trim is enabled, a trim value is computed and the trim
  // byte on the target reads erased (0xFF), so PT should program it.
  virtual bool trim_value_to_program() = 0;
  // The results record of a halted line.
  virtual void write_programming_results(std::int32_t code) = 0;
};

// The library's own set, which an installed set hands what it does not run.
CommandHandlers& unbuilt_command_handlers();
// The installed set, or the library's own.
CommandHandlers& command_handlers();
// nullptr: the library's own again. Returns the previous one (nullptr for the library's own).
CommandHandlers* set_command_handlers(CommandHandlers* handlers);

using ScopedCommandHandlers = ScopedSeam<CommandHandlers, set_command_handlers>;

// A command that this build cannot run halts with this code ("command inactive").
inline constexpr std::int32_t kCommandInactive = 33;

}  // namespace kv::prog
