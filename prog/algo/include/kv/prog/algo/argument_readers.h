// Hexadecimal arguments of the current command line for the handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog::algo {

// The next word read as "$" + word; a word that does not read ends the line with 39.
std::int32_t next_hex_argument();
std::int32_t next_hex_argument_or_fail(std::string_view message);
// The next word as hexadecimal, or nothing (also at the line's end).
std::optional<std::uint32_t> try_next_hex_argument();
ShortStr255 hex_address_text(std::uint32_t address);

inline constexpr std::int32_t kBadParameter = 39;

}  // namespace kv::prog::algo
