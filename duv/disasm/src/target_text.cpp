/*
 * Resolves A32 targets to symbol names and supplies suffixes and the closing part of indexed
 * addresses. Target addresses rest on the instruction address in the shared DisasmState, so that
 * must be current before a call; names come from the environment.
 */
#include "kv/disasm/internal/target_text.h"

#include <array>

#include "kv/disasm/disasm_environment.h"
#include "kv/disasm/internal/disasm_state.h"
#include "kv/disasm/internal/hex_text.h"
#include "kv/disasm/internal/shift_immediate.h"

namespace kv::disasm {

std::uint32_t a32_target_address(std::uint32_t offset, TargetKind kind) {
  const DisasmState& state = disasm_state();
  // In A32 state the PC reads as the instruction's address plus 8.
  const std::uint32_t pc = state.instruction_address + 8u;
  switch (kind) {
    case TargetKind::SE:
      // The offset is a 26-bit byte offset. 0x03FFFFF8 extends to -8, which cancels the 8 above
      // and lands on the instruction itself.
      return pc + sign_extend(offset & 0x03FFFFFFu, 26, 32);
    case TargetKind::ADD:
      // The direction is bit 23 of the stored instruction word, so instruction_word must belong to
      // this instruction.
      return ((state.instruction_word >> 23) & 1u) ? pc + offset : pc - offset;
    case TargetKind::ADR_PLUS:
      return pc + offset;
    case TargetKind::ADR_MINUS:
      return pc - offset;
  }
  return pc;
}

DisasmText symbol_name_text(std::uint32_t address) {
  return DisasmText(disasm_environment().get_symbol_name_at_address(address));
}

void target_symbol_text(DisasmText& text, std::uint32_t offset, TargetKind kind) {
  text = symbol_name_text(a32_target_address(offset, kind));
}

void condition_suffix(DisasmText& text, std::uint32_t cond) {
  // Codes 14 and 15 add no suffix.
  static constexpr std::array<std::string_view, 16> suffixes = {
      "EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC", "HI", "LS", "GE", "LT", "GT", "LE", "", ""};
  text = DisasmText(suffixes[cond & 0xFu]);
}

std::string_view s_suffix(bool flag) { return flag ? "S" : ""; }

bool thumb2_s_bit() { return (disasm_state().first_halfword >> 4) & 1u; }
bool in_it_block() { return false; }
bool last_in_it_block() { return false; }

void thumb_indexed_offset_text(DisasmText& text, std::uint32_t imm8, std::uint32_t puw) {
  const std::uint32_t offset = imm8 & 0xFFu;
  text.clear();
  // The bits are P, U and W. The caller has already written "[" and the base, so each form
  // supplies its own closing bracket; 0b000 leaves the text empty.
  switch (puw & 7u) {
    case 0b010:
      text += "],{";
      text += hex8_text(offset);
      text += '}';
      break;
    case 0b001:
      text += "],#-";
      text += hex8_text(offset);
      break;
    case 0b011:
      text += "],#+";
      text += hex8_text(offset);
      break;
    case 0b100:
    case 0b110:
      // A zero offset is dropped only without writeback; the forms ending in "]!" print it.
      if (offset == 0) {
        text += ']';
        break;
      }
      text += (puw & 0b010) ? ",#+" : ",#-";
      text += hex8_text(offset);
      text += ']';
      break;
    case 0b101:
    case 0b111:
      text += (puw & 0b010) ? ",#+" : ",#-";
      text += hex8_text(offset);
      text += "]!";
      break;
    default:
      break;
  }
}

}  // namespace kv::disasm
