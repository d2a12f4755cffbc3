/*
 * Formats pieces of operand text that several A32 group decoders share.
 */
#include <array>

#include "a32_instruction.h"

namespace kv::disasm {

std::string_view A32Instruction::block_mode_suffix() const {
  static constexpr std::array<std::string_view, 4> suffixes = {"DA", "IA", "DB", "IB"};
  // P above U: P set with U clear is index 2, "DB".
  return suffixes[field(24, 23)];
}

DisasmText wide_hex_text(std::uint32_t value) {
  // 0xFFFF gives "$FFFF", 0x10000 gives "$00010000".
  return DisasmText("$") + hex_digits(value, value > 0xFFFFu ? 8 : 4);
}

DisasmText signed_offset_text(const A32Instruction& in, std::uint32_t offset) {
  DisasmText text("#$");
  text += in.offset_sign();
  text += hex_word(offset);
  return text;
}

}  // namespace kv::disasm
