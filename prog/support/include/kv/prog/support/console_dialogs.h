// The input dialog this library offers besides the shared message and input
// wrappers (kv/kvdialogs.h): without the host's Java side nothing is
// entered and the text stays as it was.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::prog {

// The position and size values are of no use without a window of our own.
void input_text_dialog(std::string_view caption, std::int32_t left, std::int32_t top, std::int32_t width,
                       std::int32_t height, std::int32_t style, bool& nothing_entered, ShortStr255& text);

}  // namespace kv::prog
