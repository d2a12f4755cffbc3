#pragma once

#include <cstdint>

namespace kv::disasm {

// Read the instruction at current_address through the engine's cache, add its
// digits to line_head and advance current_address.
std::uint32_t fetch_word();
std::uint16_t fetch_halfword();

}  // namespace kv::disasm
