// BM, BR, EB, EW, EM, EN, ER and EO, with the preserve ranges around an
// erase, the mass erase and the mapping of ranges onto sectors.
#pragma once

#include <cstdint>

namespace kv::prog::program {

// False for a command that is no blank-check or erase command.
bool run_erase_command(std::uint16_t command);

}  // namespace kv::prog::program
