// The entry of the target commands. The target command interpreter is not
// part of this build yet: its commands say so, and an empty line does nothing.
#include <string>

#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/host_services.h"

namespace kv::command {

void target_command_handler() {
  if (current_command() == kEmptyLine) return;
  write_status_line("Command " + std::string(word(1)) +
                    " is not available yet: this build has no target commands.");
}

}  // namespace kv::command
