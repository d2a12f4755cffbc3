// The command lines a host passes to execute_command: the session's own
// commands first, every other line to the debug library's interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::sessionlib {

// 0 executed, 1 executed with error, 2 warning, -1 not recognized.
std::int32_t Execute_Command(const char* line);
// With host output muted for its duration.
std::int32_t Execute_Command_Quiet(const char* line);

// The line trimmed and upper-cased, split at blanks, ":", ";" and "=".
std::vector<std::string> command_words(std::string_view line);

}  // namespace kv::sessionlib
