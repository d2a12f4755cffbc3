// The fixed-position arguments of the server's own monitor commands: one
// character flags, single-character separators, numbers in decimal or with a
// "$" or "0x" hex prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::gdbserver {

// The text from `position` on, empty when the text is shorter.
std::string_view text_from(std::string_view text, std::size_t position);
// True unless the character at `position` is "0"; a missing flag is false.
bool flag_at(std::string_view text, std::size_t position);
// A whole 32-bit number (the bit pattern of a negative one), nullopt when
// the text is not one.
std::optional<std::uint32_t> monitor_number(std::string_view text);

}  // namespace kv::gdbserver
