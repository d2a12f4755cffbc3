// What the running process is: its command line and its program file.
#pragma once

#include <string>
#include <vector>

namespace kv {

// argv as the kernel holds it (empty when it cannot be read).
std::vector<std::string> process_command_line();
// The program file's full path, else argv[0].
std::string program_path();

}  // namespace kv
