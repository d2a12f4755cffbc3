// The erase step's command line, which hosts and description files may set:
// one line whose first word is an erase command of the programming library,
// so that no other command (another algorithm, a run) slips in through it.
#pragma once

#include <string_view>

namespace kv::sessionlib {

inline constexpr std::string_view kDefaultEraseCommand = "EM";

bool is_erase_command_line(std::string_view line);

}  // namespace kv::sessionlib
