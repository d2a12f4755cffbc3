#pragma once

#include <cstdint>

namespace kv::disasm {

// What a decoder made of an encoding. Only `decoded` leaves a text; the
// entry writes "UNPREDICTABLE" or "UNDEFINED" for the others.
enum class DecodeStatus : std::uint8_t { decoded, unpredictable, undefined };

}  // namespace kv::disasm
