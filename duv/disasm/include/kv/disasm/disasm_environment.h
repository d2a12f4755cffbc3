#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::disasm {

// Architecture of the current core as the ARM back end reports it.
enum class arm_arch_type : std::uint8_t { ARMv6, ARMv7, ARMv8, CORVUv2 };

// What the disassembler asks of the ARM back end, the debug engine and the
// symbol database. The engine installs its implementation; tests install fakes.
class DisasmEnvironment {
 public:
  virtual ~DisasmEnvironment() = default;

  // ARM back end.
  virtual bool arm_is_arm_instruction_state() = 0;
  virtual arm_arch_type arm_get_arch() = 0;
  // TRUE when an ARMv8 core executes A64 code; an ARMv8 core in AArch32
  // state answers FALSE so that its A32 code is decoded.
  virtual bool arm_is_aarch64_state() = 0;

  // Debug engine: memory through the cache, in target byte order; 0 when
  // the target runs or the memory cannot be read.
  virtual std::uint16_t cached_read_word(std::uint32_t address) = 0;
  virtual std::uint32_t cached_read_long(std::uint32_t address) = 0;
  virtual void write_status_line(std::string_view text) = 0;
  virtual bool find_counter(std::uint32_t address) = 0;
  virtual bool find_breakpoint(std::uint32_t address) = 0;
  virtual int get_current_core() = 0;
  // The engine's per-core breakpoint_counts, cores 1 to 10.
  virtual std::uint8_t breakpoint_counts(int core) = 0;

  // Symbol database: the symbol at the address, or its address in hex.
  virtual std::string get_symbol_name_at_address(std::uint32_t address) = 0;
};

// Installs the environment (not owned); nullptr restores the built-in one,
// which reads zeros, reports Thumb state and knows no symbols.
void set_disasm_environment(DisasmEnvironment* environment);
DisasmEnvironment& disasm_environment();

}  // namespace kv::disasm
