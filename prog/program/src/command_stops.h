// How the program and erase commands end early, and the address checks
// they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::prog::program {

inline constexpr std::int32_t kStartOutside = 6;
inline constexpr std::int32_t kEndOutside = 7;

// The text with its bell character.
std::string with_bell(std::string_view text);
// An empty line, the text, then the line ends with `code`.
[[noreturn]] void stop(std::string_view text, std::int32_t code);
// Start and end user addresses of a range command inside the module, the end not below the start.
void check_start_in_module(std::uint32_t start);
void check_end_in_module(std::uint32_t start, std::uint32_t end);

}  // namespace kv::prog::program
