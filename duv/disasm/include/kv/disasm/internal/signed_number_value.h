#pragma once

#include <cstdint>
#include <string_view>

namespace kv::disasm {

// The value a failed conversion gives.
inline constexpr std::int32_t signed_number_failure = static_cast<std::int32_t>(0xAAAAAAAAu);

// Reads back a signed offset text such as "#-$000002": drops the first "#"
// and the first "0x", then converts an optional sign and decimal digits or
// "$" and hex digits. A text with neither "#" nor "0x" is reported on the
// status line.
std::int32_t signed_number_value(std::string_view text);

}  // namespace kv::disasm
