/*
 * Expands encoded immediates, names shifts and widens signed fields. The arithmetic depends only
 * on the arguments, except that thumb_expand_imm also raises a flag in the shared DisasmState.
 */
#include "kv/disasm/internal/shift_immediate.h"

#include <array>
#include <bit>

#include "kv/disasm/internal/disasm_state.h"
#include "kv/disasm/internal/hex_text.h"

namespace kv::disasm {

// The rotation is twice the 4-bit field: 0x4FF rotates 0xFF right by 8 and gives 0xFF000000.
std::uint32_t arm_expand_imm(std::uint32_t imm12) {
  return std::rotr(imm12 & 0xFFu, static_cast<int>(2 * ((imm12 >> 8) & 0xFu)));
}

std::uint32_t thumb_expand_imm(std::uint32_t imm12) {
  // Bit 7 of the rotated byte is implied, which frees its place for the count. 0x400 rotates 0x80
  // by 8, giving 0x80000000.
  if ((imm12 >> 10) & 3u) return std::rotr(0x80u | (imm12 & 0x7Fu), static_cast<int>((imm12 >> 7) & 0x1Fu));
  const std::uint32_t xy = imm12 & 0xFFu;
  if (xy == 0) return 0;
  // Set for a nonzero byte in any of the four patterns and never cleared here. 0x1AB expands to
  // 0x00AB00AB.
  disasm_state().replicated_imm_flag = true;
  switch ((imm12 >> 8) & 3u) {
    case 0:
      return xy;
    case 1:
      return (xy << 16) | xy;
    case 2:
      return (xy << 24) | (xy << 8);
    default:
      return xy * 0x01010101u;
  }
}

std::string_view shift_name(std::uint32_t type) {
  static constexpr std::array<std::string_view, 4> names = {"LSL", "LSR", "ASR", "ROR"};
  return names[type & 3u];
}

DisasmText shift_text(std::uint32_t type, std::uint32_t amount) {
  const std::uint32_t count = amount & 0x1Fu;
  DisasmText text(",");
  switch (type & 3u) {
    case 0:
      text += "LSL #$";
      text += hex_word(count);
      break;
    case 3:
      // ROR by zero encodes RRX, whereas LSR and ASR by zero mean 32 and LSL by zero is shown as
      // it is.
      if (count == 0) return DisasmText(",RRX #$0001");
      text += "ROR #$";
      text += hex_word(count);
      break;
    default:
      text += shift_name(type);
      text += " #$";
      text += hex_word(count == 0 ? 32 : count);
      break;
  }
  return text;
}

std::uint32_t sign_extend(std::uint32_t value, unsigned from_bits, unsigned to_bits) {
  if (from_bits == 0 || from_bits >= to_bits || to_bits > 32) return value;
  const std::uint32_t upto = to_bits == 32 ? 0xFFFFFFFFu : ((1u << to_bits) - 1u);
  // Covers only bits from_bits up to to_bits - 1. Extending 0x80 from 8 to 32 bits fills with
  // 0xFFFFFF00 and gives 0xFFFFFF80.
  const std::uint32_t fill = upto & ~((1u << from_bits) - 1u);
  return ((value >> (from_bits - 1)) & 1u) ? (value | fill) : (value & ~fill);
}

}  // namespace kv::disasm
