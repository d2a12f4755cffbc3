/*
 * Joins register names with commas in the order given, without brackets; an empty list gives an
 * empty text.
 */
#include "thumb_instruction.h"

namespace kv::disasm::thumb {

DisasmText thumb_register_operands(std::initializer_list<std::uint32_t> registers) {
  DisasmText text;
  for (const std::uint32_t r : registers) {
    if (!text.empty()) text += ',';
    text += reg(r);
  }
  return text;
}

}  // namespace kv::disasm::thumb
