/*
 * Answers breakpoint and counter questions by asking the installed environment afresh on each
 * call; has_breakpoints looks only at the core that is current.
 */
#include "kv/disasm/disasm_environment.h"
#include "kv/disasm/disassembler.h"

namespace kv::disasm {

bool has_breakpoints() {
  DisasmEnvironment& environment = disasm_environment();
  return environment.breakpoint_counts(environment.get_current_core()) > 0;
}

bool is_counter_at_address(std::uint32_t address) { return disasm_environment().find_counter(address); }

bool is_breakpoint_at_address(std::uint32_t address) { return disasm_environment().find_breakpoint(address); }

}  // namespace kv::disasm
