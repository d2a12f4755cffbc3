// The commands of the production step after programming: serial number,
// test run, features, trim, the algorithm's user functions and GO.
#pragma once

#include <cstdint>

namespace kv::prog::program {

// True when `command` is one of them, after running it.
bool run_production_command(std::uint16_t command);

}  // namespace kv::prog::program
