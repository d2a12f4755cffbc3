/*
 * Connects the disassembler to the debug engine by forwarding its questions about the core, memory
 * and status output to the engine's own functions. Memory comes through the engine's cache, and
 * the architecture is converted between the two enumerations. It holds no state of its own.
 */
#include "kv/engine/disasm_environment.h"

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/current_core.h"
#include "kv/engine/memory_cache.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::engine {
namespace {

disasm::arm_arch_type disasm_arch(arm::arm_arch_type arch) {
  switch (arch) {
    case arm::ARMv6:
      return disasm::arm_arch_type::ARMv6;
    case arm::ARMv8:
      return disasm::arm_arch_type::ARMv8;
    case arm::CORVUv2:
      return disasm::arm_arch_type::CORVUv2;
    // Every architecture not listed, ARMv7 included, is disassembled as ARMv7.
    default:
      return disasm::arm_arch_type::ARMv7;
  }
}

}  // namespace

bool EngineDisasmEnvironment::arm_is_arm_instruction_state() { return arm::arm_is_arm_instruction_state(); }
disasm::arm_arch_type EngineDisasmEnvironment::arm_get_arch() { return disasm_arch(arm::arm_get_arch()); }
bool EngineDisasmEnvironment::arm_is_aarch64_state() {
  return arm::arm_get_arch() == arm::ARMv8 && arm::current_core_runtime().user_aarch == arm::Armv8_AARCH64;
}
std::uint16_t EngineDisasmEnvironment::cached_read_word(std::uint32_t address) {
  // The qualifier is needed: the bare name would find this member and call itself without end.
  return engine::cached_read_word(address);
}
std::uint32_t EngineDisasmEnvironment::cached_read_long(std::uint32_t address) {
  return engine::cached_read_long(address);
}
void EngineDisasmEnvironment::write_status_line(std::string_view text) { kv::write_status_line(text); }
int EngineDisasmEnvironment::get_current_core() { return static_cast<int>(kv::get_current_core()); }
std::string EngineDisasmEnvironment::get_symbol_name_at_address(std::uint32_t address) {
  // No symbol lookup takes place; the name is the address in hexadecimal.
  return hex_long(address).str();
}

}  // namespace kv::engine
