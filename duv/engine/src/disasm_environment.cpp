#include "kv/engine/disasm_environment.h"

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/current_core.h"
#include "kv/disasm/disasm_environment.h"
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
    default:
      return disasm::arm_arch_type::ARMv7;
  }
}

class EngineDisasmEnvironment final : public disasm::DisasmEnvironment {
 public:
  bool arm_is_arm_instruction_state() override { return arm::arm_is_arm_instruction_state(); }
  disasm::arm_arch_type arm_get_arch() override { return disasm_arch(arm::arm_get_arch()); }
  bool arm_is_aarch64_state() override {
    return arm::arm_get_arch() == arm::ARMv8 && arm::current_core_runtime().user_aarch == arm::Armv8_AARCH64;
  }
  std::uint16_t cached_read_word(std::uint32_t address) override { return engine::cached_read_word(address); }
  std::uint32_t cached_read_long(std::uint32_t address) override { return engine::cached_read_long(address); }
  void write_status_line(std::string_view text) override { kv::write_status_line(text); }
  bool find_counter(std::uint32_t) override { return false; }
  bool find_breakpoint(std::uint32_t) override { return false; }
  int get_current_core() override { return static_cast<int>(kv::get_current_core()); }
  std::uint8_t breakpoint_counts(int) override { return 0; }
  std::string get_symbol_name_at_address(std::uint32_t address) override { return hex_long(address).str(); }
};

}  // namespace

void install_disasm_environment() {
  static EngineDisasmEnvironment environment;
  disasm::set_disasm_environment(&environment);
}

}  // namespace kv::engine
