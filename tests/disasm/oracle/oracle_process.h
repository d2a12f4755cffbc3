#pragma once

#include <string>

namespace kv::disasm::oracle {

// Runs a shell command; an exit status above `highest_good_status`, or none
// at all, means the oracle did not run.
void run_command(const std::string& command, int highest_good_status = 0);

}  // namespace kv::disasm::oracle
