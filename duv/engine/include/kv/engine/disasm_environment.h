// The disassembler's view of the debug engine: code read through the memory
// cache, the instruction set and architecture from the back end, the
// current core, and status lines to the host. Breakpoints, counters and
// symbols belong to the command language, which derives its environment
// from this one and installs it; here no address has a breakpoint or pass
// counter and symbols show as their hex address.
#pragma once

#include "kv/disasm/disasm_environment.h"

namespace kv::engine {

class EngineDisasmEnvironment : public disasm::DisasmEnvironment {
 public:
  bool arm_is_arm_instruction_state() override;
  disasm::arm_arch_type arm_get_arch() override;
  bool arm_is_aarch64_state() override;
  std::uint16_t cached_read_word(std::uint32_t address) override;
  std::uint32_t cached_read_long(std::uint32_t address) override;
  void write_status_line(std::string_view text) override;
  bool find_counter(std::uint32_t) override { return false; }
  bool find_breakpoint(std::uint32_t) override { return false; }
  int get_current_core() override;
  std::uint8_t breakpoint_counts(int) override { return 0; }
  std::string get_symbol_name_at_address(std::uint32_t address) override;
};

}  // namespace kv::engine
