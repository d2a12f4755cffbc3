/*
 * Reads code at the current address through the environment, appends its hex digits to the line
 * head and steps past it. The fetch order is therefore the display order.
 */
#include "kv/disasm/internal/fetch.h"

#include "kv/disasm/disasm_environment.h"
#include "kv/disasm/internal/disasm_state.h"
#include "kv/disasm/internal/hex_text.h"

namespace kv::disasm {

std::uint32_t fetch_word() {
  DisasmState& state = disasm_state();
  const std::uint32_t word = disasm_environment().cached_read_long(state.current_address);
  state.line_head += hex_long(word);
  state.current_address += 4u;
  return word;
}

std::uint16_t fetch_halfword() {
  DisasmState& state = disasm_state();
  const std::uint16_t halfword = disasm_environment().cached_read_word(state.current_address);
  // Only halfwords after the first get a blank, giving "F000 F800"; the test must run before the
  // address advances.
  if (state.current_address != state.instruction_address) state.line_head += ' ';
  state.line_head += hex_word(halfword);
  state.current_address += 2u;
  return halfword;
}

}  // namespace kv::disasm
