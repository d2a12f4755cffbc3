#include "kv/prog/program/erase_commands.h"

namespace kv::prog::program {

bool run_erase_command(std::uint16_t) { return false; }

}  // namespace kv::prog::program
