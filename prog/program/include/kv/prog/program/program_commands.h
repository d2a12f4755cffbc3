// PM, PR, PB and PW, and the command handlers of the programming engine's
// program and erase commands; the rest goes on to the algorithm's handlers.
#pragma once

#include <cstdint>

#include "kv/prog/command_handlers.h"

namespace kv::prog::program {

void program_module_range(std::uint32_t low, std::uint32_t high);
void program_module_command();
void program_range_command();
void program_bytes_command();
void program_words_command();

CommandHandlers& program_command_handlers();

}  // namespace kv::prog::program
