#pragma once

#include <cstdint>

namespace kv::disasm {

// Decodes one A32 word into arm_text ("UNDEFINED" when no group knows it,
// "UNPREDICTABLE" where the architecture makes it so).
void decode_arm_instruction(std::uint32_t word);

}  // namespace kv::disasm
