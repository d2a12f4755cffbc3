// The two handlers the runner hands a looked-up command to, and the commands
// the command language serves itself.
#pragma once

namespace kv::command {

// Numbers below 1180 and the empty line (-5): the target command interpreter.
void target_command_handler();
// Numbers 1180 and above: the UI commands.
void ui_command_handler();

// The macro commands: MACRO (also SCRIPT, MACS), MACROSTOP, MACROSTART, MACROEND.
void macro_command();
void macro_stop_command();
void macro_start_command();
void macro_end_command();
// DELAY ms (decimal): waits, and stops early on an abort request.
void delay_command();

}  // namespace kv::command
