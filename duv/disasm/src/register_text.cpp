/*
 * Holds the register name tables and builds operand lists from register numbers or bit masks. The
 * braced list helpers also record facts about the list in the shared DisasmState, which decoders
 * read afterwards for their validity checks.
 */
#include "kv/disasm/internal/register_text.h"

#include <bit>

#include "kv/disasm/internal/disasm_state.h"

namespace kv::disasm {

const std::array<std::string_view, 16> register_names = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                                                         "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};

const std::array<std::string_view, 16> coprocessor_names = {
    "P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11", "P12", "P13", "P14", "P15"};

const std::array<std::string_view, 16> coprocessor_register_names = {
    "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11", "C12", "C13", "C14", "C15"};

const std::array<std::string_view, 32> double_register_names = {
    "D0",  "D1",  "D2",  "D3",  "D4",  "D5",  "D6",  "D7",  "D8",  "D9",  "D10",
    "D11", "D12", "D13", "D14", "D15", "D16", "D17", "D18", "D19", "D20", "D21",
    "D22", "D23", "D24", "D25", "D26", "D27", "D28", "D29", "D30", "D31"};

const std::array<std::string_view, 32> single_register_names = {
    "S0",  "S1",  "S2",  "S3",  "S4",  "S5",  "S6",  "S7",  "S8",  "S9",  "S10",
    "S11", "S12", "S13", "S14", "S15", "S16", "S17", "S18", "S19", "S20", "S21",
    "S22", "S23", "S24", "S25", "S26", "S27", "S28", "S29", "S30", "S31"};

const std::array<std::string_view, 32> quad_register_names = {
    "Q0",  "Q1",  "Q2",  "Q3",  "Q4",  "Q5",  "Q6",  "Q7",  "Q8",  "Q9",  "Q10",
    "Q11", "Q12", "Q13", "Q14", "Q15", "Q16", "Q17", "Q18", "Q19", "Q20", "Q21",
    "Q22", "Q23", "Q24", "Q25", "Q26", "Q27", "Q28", "Q29", "Q30", "Q31"};

// The comma depends on whether text exists already, so an empty list gives empty text and {0, 1}
// gives "R0,R1".
DisasmText register_operands(std::initializer_list<std::uint32_t> registers) {
  DisasmText text;
  for (const std::uint32_t r : registers) {
    if (!text.empty()) text += ',';
    text += reg(r);
  }
  return text;
}

// Walks from bit 0 upward, so names come out in ascending order whatever the instruction; 0x4011
// gives "R0,R4,LR". Braces are left to the caller.
DisasmText arm_register_list_text(std::uint32_t mask) {
  DisasmText text;
  for (unsigned r = 0; r < 16; ++r) {
    if (!((mask >> r) & 1u)) continue;
    if (!text.empty()) text += ',';
    text += register_names[r];
  }
  return text;
}

DisasmText register_list_text(std::uint32_t mask) {
  DisasmState& state = disasm_state();
  const std::uint32_t registers = mask & 0xFFFFu;
  state.register_count = static_cast<std::uint32_t>(std::popcount(registers));
  // base_register must be set before this call. The range test comes first so that an out-of-range
  // value is never used as a shift count.
  state.base_in_list = state.base_register < 16 && ((registers >> state.base_register) & 1u);
  DisasmText text("{");
  text += arm_register_list_text(registers);
  text += '}';
  return text;
}

// Takes the whole halfword because bit 8 adds one high register: LR when the top byte is 0xB5,
// otherwise PC. So 0xB510 gives "{R4,LR}" and 0xBD10 gives "{R4,PC}". A caller whose bit 8 means
// something else must clear it first. Unlike register_list_text, this leaves base_in_list alone.
DisasmText thumb_register_list_text(std::uint16_t halfword) {
  const bool with_link = (halfword >> 8) == 0xB5u;
  std::uint32_t mask = halfword & 0xFFu;
  if ((halfword >> 8) & 1u) mask |= with_link ? (1u << 14) : (1u << 15);
  disasm_state().register_count = static_cast<std::uint32_t>(std::popcount(mask));
  DisasmText text("{");
  text += arm_register_list_text(mask);
  text += '}';
  return text;
}

}  // namespace kv::disasm
