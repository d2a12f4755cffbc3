// Trace lines of the record store and the object-data list.
#pragma once

#include <span>
#include <string_view>

#include "kv/dbinfo/debug_text.h"

namespace kv::dbinfo {

// The label and each byte in two hex digits as open pieces, then ".".
void trace_bytes(std::string_view label, std::span<const std::uint8_t> bytes);

}  // namespace kv::dbinfo
