// Display text of a programmer's running-time counters.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::ethernet {

// Two digits per field, seconds dropped: over 7 days "01w01d", 1 to 7 days
// "01d01h", under a day "01h00m".
ShortStr255 duration_to_text(std::uint32_t seconds);

}  // namespace kv::ethernet
