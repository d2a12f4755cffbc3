#pragma once

#include <cstdint>

namespace kv::disasm {

// Decodes one A32 word into arm_text ("UNDEFINED" when no group knows it).
void decode_arm_instruction(std::uint32_t word);

}  // namespace kv::disasm
