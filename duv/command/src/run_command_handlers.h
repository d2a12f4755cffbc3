// The commands that run the target and wait for it, and the stepping
// commands, as the run-command dispatch calls them.
#pragma once

namespace kv::command {

void go_command();
void time_command();
void count_command();
void gotil_command();

void step_command();
void steptil_command();
void stepfor_command();
void gotilrom_command();
void trace_command();

void hgo_command();
void hstep_command();
void hstepfor_command();
void source_step_command();

void bgnd_time_command();
void goexit_command();
void waitforfreeze_command();

}  // namespace kv::command
